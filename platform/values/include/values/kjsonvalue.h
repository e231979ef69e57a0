#pragma once
// The library's JSON object: keys enumerate in QString order, whatever order they were set in.

#include "values/comptr.h"
#include "values/kjcunknown.h"
#include "values/kjsvariant.h"

#include <QHash>

#include <optional>
#include <vector>

class KJSONValue final : public KJCUnknownWarp<IJSONValue>
{
public:
    KJSONValue() { m_entries.reserve(4); } // an answer's envelope without growing

    std::uint32_t count() override;
    HRESULT entries(std::int32_t n, KJSVariant* keys, KJSVariant* values) override;
    HRESULT clear() override;
    HRESULT keys(std::vector<QString>& out) override;
    bool contains(const QString& key) override;
    HRESULT getVariant(const QString& key, VARIANT* out) override;
    HRESULT setVariant(const QString& key, const VARIANT& value) override;
    HRESULT getValue(const QString& key, KJSVariant& out) override;
    HRESULT setValue(const QString& key, const KJSVariant& value) override;
    HRESULT setBool(const QString& key, bool value) override;
    HRESULT setInt(const QString& key, std::int32_t value) override;
    HRESULT setInt64(const QString& key, std::int64_t value) override;
    HRESULT setDouble(const QString& key, double value) override;
    HRESULT setString(const QString& key, const QString& value) override;
    HRESULT setValueAlias(const QString& key, const KJSVariant& value) override;
    bool getBool(const QString& key, bool defaultValue) override;
    std::int32_t getInt(const QString& key, std::int32_t defaultValue) override;
    std::int64_t getInt64(const QString& key, std::int64_t defaultValue) override;
    double getDouble(const QString& key, double defaultValue) override;
    QString getString(const QString& key, const QString& defaultValue) override;
    HRESULT getObject(const QString& key, IJSONValue** out) override;

    // Sets a value it takes over, without copying it.
    void adoptValue(const QString& key, KJSVariant&& value);
    // Room for `n` entries, for an object about to be given them.
    void reserve(std::size_t n);
    // Calls `visit(key, value)` for each entry in key order, without copying either.
    template <class F> void forEach(F&& visit) const
    {
        if (m_inOrder) {
            for (const Entry& entry : m_entries)
                visit(entry.key, entry.value);
            return;
        }
        for (const std::size_t i : keyOrder())
            visit(m_entries[i].key, m_entries[i].value);
    }

private:
    struct Entry
    {
        QString key;
        KJSVariant value;
    };
    // Up to this many entries stay in key order in m_entries and are found there; a larger object
    // keeps its entries in the order they were first set and finds them through m_index, so that
    // setting n keys takes time in proportion to n. It is put in key order only to be enumerated,
    // and only when its keys were not set in that order.
    static constexpr std::size_t kSmall = 16;

    ~KJSONValue() override = default;
    // The value set for the key, read in place; null when there is none.
    const KJSVariant* find(const QString& key) const;
    KJSVariant* find(const QString& key);
    // Reads a copy of the value as `type`: nullopt for absent or empty values (the caller's
    // default), an empty value when it does not convert.
    std::optional<KJSVariant> typedCopy(const QString& key, VARTYPE type);
    // The positions of m_entries in key order.
    std::vector<std::size_t> keyOrder() const;

    std::vector<Entry> m_entries;
    QHash<QString, std::size_t> m_index; // key -> position in m_entries; empty while the object is small
    bool m_inOrder = true;               // whether m_entries are in key order, as they are while small
};

// Stores a new, empty JSON object whose one reference the caller owns.
void newJsonObject(IJSONValue** out);
// The same, owned by a pointer.
ComPtr<KJSONValue> makeJsonObject();
