#include "values/kjsonvalue.h"

#include "win32/text.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// The first of entries kept in key order whose key is not before `key`.
template <class Entries> auto lowerBound(Entries& entries, const QString& key)
{
    return std::lower_bound(entries.begin(), entries.end(), key,
                            [](const auto& entry, const QString& k) { return entry.key < k; });
}

} // namespace

const KJSVariant* KJSONValue::find(const QString& key) const
{
    if (!m_index.isEmpty()) {
        const auto it = m_index.constFind(key);
        return it == m_index.cend() ? nullptr : &m_entries[it.value()].value;
    }
    const auto it = lowerBound(m_entries, key);
    return it != m_entries.end() && it->key == key ? &it->value : nullptr;
}

KJSVariant* KJSONValue::find(const QString& key) { return const_cast<KJSVariant*>(std::as_const(*this).find(key)); }

std::uint32_t KJSONValue::count() { return std::uint32_t(m_entries.size()); }

HRESULT KJSONValue::entries(std::int32_t n, KJSVariant* keys, KJSVariant* values)
{
    std::int32_t i = 0;
    forEach([&](const QString& key, const KJSVariant& value) {
        if (i >= n)
            return;
        keys[i] = KJSVariant::fromString(key);
        values[i] = value;
        ++i;
    });
    return S_OK;
}

HRESULT KJSONValue::clear()
{
    m_index.clear();
    m_entries.clear();
    m_inOrder = true;
    return S_OK;
}

void KJSONValue::reserve(std::size_t n)
{
    m_entries.reserve(n);
    if (n > kSmall)
        m_index.reserve(int(std::min<std::size_t>(n, std::numeric_limits<int>::max())));
}

std::vector<std::size_t> KJSONValue::keyOrder() const
{
    std::vector<std::size_t> order(m_entries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(),
              [this](std::size_t a, std::size_t b) { return m_entries[a].key < m_entries[b].key; });
    return order;
}

HRESULT KJSONValue::keys(std::vector<QString>& out)
{
    forEach([&out](const QString& key, const KJSVariant&) { out.push_back(key); });
    return S_OK;
}

bool KJSONValue::contains(const QString& key) { return find(key) != nullptr; }

HRESULT KJSONValue::getVariant(const QString& key, VARIANT* out)
{
    const KJSVariant* found = find(key);
    if (!found) {
        VariantClear(out);
        return E_FAIL;
    }
    KJSVariant copy(*found);
    return copy.copyToVariant(out);
}

HRESULT KJSONValue::setVariant(const QString& key, const VARIANT& value)
{
    if (KJSVariant* found = find(key)) {
        *found = value;
        return S_OK;
    }
    KJSVariant v;
    v = value;
    return setValue(key, v);
}

HRESULT KJSONValue::getValue(const QString& key, KJSVariant& out)
{
    out.clear();
    const KJSVariant* found = find(key);
    if (!found)
        return E_FAIL;
    out = *found;
    return S_OK;
}

HRESULT KJSONValue::setValue(const QString& key, const KJSVariant& value)
{
    adoptValue(key, KJSVariant(value));
    return S_OK;
}

void KJSONValue::adoptValue(const QString& key, KJSVariant&& value)
{
    if (m_index.isEmpty()) {
        const auto at = lowerBound(m_entries, key);
        if (at != m_entries.end() && at->key == key) {
            at->value = std::move(value);
            return;
        }
        if (m_entries.size() < kSmall) {
            m_entries.insert(at, Entry{key, std::move(value)});
            return;
        }
        // Too large to keep in order by moving entries: they stay where they are, now indexed.
        for (std::size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].key, i);
    } else if (const auto it = m_index.constFind(key); it != m_index.cend()) {
        m_entries[it.value()].value = std::move(value);
        return;
    }
    m_inOrder = m_inOrder && m_entries.back().key < key;
    m_index.insert(key, m_entries.size());
    m_entries.push_back(Entry{key, std::move(value)});
}

HRESULT KJSONValue::setBool(const QString& key, bool value) { return setValue(key, KJSVariant::fromBool(value)); }
HRESULT KJSONValue::setInt(const QString& key, std::int32_t value) { return setValue(key, KJSVariant::fromInt(value)); }

HRESULT KJSONValue::setInt64(const QString& key, std::int64_t value)
{
    KJSVariant v;
    v.variant().vt = VT_I8;
    v.variant().llVal = value;
    return setValue(key, v);
}

HRESULT KJSONValue::setDouble(const QString& key, double value) { return setValue(key, KJSVariant::fromDouble(value)); }
HRESULT KJSONValue::setString(const QString& key, const QString& value)
{
    return setValue(key, KJSVariant::fromString(value));
}
HRESULT KJSONValue::setValueAlias(const QString& key, const KJSVariant& value) { return setValue(key, value); }

std::optional<KJSVariant> KJSONValue::typedCopy(const QString& key, VARTYPE type)
{
    const KJSVariant* found = find(key);
    if (!found || found->isNullOrEmpty())
        return std::nullopt;
    KJSVariant value(*found);
    if (value.vt() != type && FAILED(value.changeType(type)))
        return KJSVariant();
    return value;
}

bool KJSONValue::getBool(const QString& key, bool defaultValue)
{
    const auto v = typedCopy(key, VT_BOOL);
    return v ? (v->vt() == VT_BOOL && v->variant().boolVal != 0) : defaultValue;
}

std::int32_t KJSONValue::getInt(const QString& key, std::int32_t defaultValue)
{
    const auto v = typedCopy(key, VT_I4);
    return v ? (v->vt() == VT_I4 ? v->variant().lVal : 0) : defaultValue;
}

std::int64_t KJSONValue::getInt64(const QString& key, std::int64_t defaultValue)
{
    const auto v = typedCopy(key, VT_I8);
    return v ? (v->vt() == VT_I8 ? v->variant().llVal : 0) : defaultValue;
}

double KJSONValue::getDouble(const QString& key, double defaultValue)
{
    const auto v = typedCopy(key, VT_R8);
    return v ? (v->vt() == VT_R8 ? v->variant().dblVal : 0.0) : defaultValue;
}

QString KJSONValue::getString(const QString& key, const QString& defaultValue)
{
    const KJSVariant* found = find(key);
    if (!found || found->isNullOrEmpty())
        return defaultValue;
    if (found->vt() == VT_BSTR || found->vt() == hostvt::Text)
        return win32::bstrToQString(found->variant().bstrVal); // read in place, whole
    if (hostvt::isHostType(found->vt()))
        return {};
    KJSVariant value(*found);
    return win32::bstrToQString(const_cast<BSTR>(value.toBstr()));
}

HRESULT KJSONValue::getObject(const QString& key, IJSONValue** out)
{
    if (!out)
        return E_FAIL;
    KJSVariant value;
    if (FAILED(getValue(key, value)) || value.isNullOrEmpty())
        return E_FAIL;
    if (!value.unknown() && FAILED(value.changeType(VT_UNKNOWN)))
        return E_FAIL;
    IUnknown* object = value.unknown();
    void* json = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_IJSONValue, &json)))
        return E_FAIL;
    *out = static_cast<IJSONValue*>(json);
    return S_OK;
}

void newJsonObject(IJSONValue** out)
{
    if (out)
        *out = new KJSONValue;
}

ComPtr<KJSONValue> makeJsonObject() { return ComPtr<KJSONValue>::adopt(new KJSONValue); }
