#include "values/kjsonvalue.h"

namespace {

// Copied as code units: QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a byte order
// mark, drop it and, for the second, swap every byte of the text.
QString textUpToNul(const OLECHAR* text) { return text ? QString(reinterpret_cast<const QChar*>(text)) : QString(); }

} // namespace

const KJSVariant* KJSONValue::find(const QString& key) const
{
    const auto it = m_index.constFind(key);
    return it == m_index.cend() ? nullptr : &m_entries[it.value()];
}

std::uint32_t KJSONValue::count() { return std::uint32_t(m_index.size()); }

HRESULT KJSONValue::entries(std::int32_t n, KJSVariant* keys, KJSVariant* values)
{
    std::int32_t i = 0;
    for (auto it = m_index.cbegin(); it != m_index.cend() && i < n; ++it, ++i) {
        keys[i] = KJSVariant::fromString(it.key());
        values[i] = m_entries[it.value()];
    }
    return S_OK;
}

HRESULT KJSONValue::clear()
{
    m_index.clear();
    m_entries.clear();
    return S_OK;
}

HRESULT KJSONValue::keys(std::vector<QString>& out)
{
    for (auto it = m_index.cbegin(); it != m_index.cend(); ++it)
        out.push_back(it.key());
    return S_OK;
}

bool KJSONValue::contains(const QString& key) { return m_index.contains(key); }

HRESULT KJSONValue::getVariant(const QString& key, VARIANT* out)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend()) {
        VariantClear(out);
        return E_FAIL;
    }
    KJSVariant copy(m_entries[it.value()]);
    return copy.copyToVariant(out);
}

HRESULT KJSONValue::setVariant(const QString& key, const VARIANT& value)
{
    const auto it = m_index.constFind(key);
    if (it == m_index.cend()) {
        KJSVariant v;
        v = value;
        return setValue(key, v);
    }
    m_entries[it.value()] = value;
    return S_OK;
}

HRESULT KJSONValue::getValue(const QString& key, KJSVariant& out)
{
    out.clear();
    const auto it = m_index.constFind(key);
    if (it == m_index.cend())
        return E_FAIL;
    out = m_entries[it.value()];
    return S_OK;
}

HRESULT KJSONValue::setValue(const QString& key, const KJSVariant& value)
{
    adoptValue(key, KJSVariant(value));
    return S_OK;
}

void KJSONValue::adoptValue(const QString& key, KJSVariant&& value)
{
    const auto it = m_index.constFind(key);
    if (it != m_index.cend()) {
        m_entries[it.value()] = std::move(value);
        return;
    }
    m_index.insert(key, m_entries.size());
    m_entries.push_back(std::move(value));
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
        return textUpToNul(found->variant().bstrVal); // read in place
    if (hostvt::isHostType(found->vt()))
        return {};
    KJSVariant value(*found);
    return textUpToNul(value.toBstr());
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
