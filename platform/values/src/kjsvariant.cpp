#include "values/kjsvariant.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

void freeBstr(void* text)
{
    if (text)
        SysFreeString(static_cast<BSTR>(text));
}

namespace {

void zero(VARIANT& v) { std::memset(&v, 0, sizeof v); }

void setOutOfMemory(VARIANT& v)
{
    zero(v);
    v.vt = VT_ERROR;
    v.scode = E_OUTOFMEMORY;
}

// A copy of the host's sized block: a count n at offset 0 and a width m at offset 8 give
// 4 + n * (6 + 2m) bytes; a block with no entries is copied as its 4-byte header.
void* copySizedBlock(const void* block)
{
    if (!block)
        return nullptr;
    std::int32_t n = 0;
    std::memcpy(&n, block, sizeof n);
    std::size_t size = 4;
    if (n > 0) {
        std::int32_t m = 0;
        std::memcpy(&m, static_cast<const char*>(block) + 8, sizeof m);
        size += std::size_t(n) * (6 + 2 * std::size_t(std::max(m, 0)));
    }
    void* copy = std::malloc(size);
    if (copy)
        std::memcpy(copy, block, size);
    return copy;
}

} // namespace

KJSVariant::KJSVariant() noexcept
{
    static_assert(offsetof(KJSVariant, m_holder) == 24, "the shared owner follows the VARIANT");
    zero(m_var);
}

KJSVariant::KJSVariant(const KJSVariant& other) : m_holder(other.m_holder)
{
    zero(m_var);
    assign(other.m_var);
}

KJSVariant::KJSVariant(KJSVariant&& other) noexcept : m_var(other.m_var), m_holder(std::move(other.m_holder))
{
    zero(other.m_var);
}

KJSVariant& KJSVariant::operator=(const KJSVariant& other)
{
    if (this != &other) {
        KJSVariant copy(other);
        *this = std::move(copy);
    }
    return *this;
}

KJSVariant& KJSVariant::operator=(KJSVariant&& other) noexcept
{
    if (this != &other) {
        clear();
        m_var = other.m_var;
        m_holder = std::move(other.m_holder);
        zero(other.m_var);
    }
    return *this;
}

KJSVariant& KJSVariant::operator=(const VARIANT& source)
{
    clear();
    releaseHolder();
    assign(source);
    return *this;
}

KJSVariant::~KJSVariant() { clear(); }

KJSVariant KJSVariant::fromInt(std::int32_t value)
{
    KJSVariant v;
    v.m_var.vt = VT_I4;
    v.m_var.lVal = value;
    return v;
}

KJSVariant KJSVariant::fromBool(bool value)
{
    KJSVariant v;
    v.setBool(value ? VARIANT_TRUE : VARIANT_FALSE);
    return v;
}

KJSVariant KJSVariant::fromDouble(double value)
{
    KJSVariant v;
    v.setDouble(value);
    return v;
}

KJSVariant KJSVariant::fromString(const QString& text)
{
    // Whole: a NUL inside is part of the text, as it is in the page's.
    KJSVariant v;
    v.setBstr(reinterpret_cast<const OLECHAR*>(text.utf16()), std::uint32_t(text.size()));
    return v;
}

KJSVariant KJSVariant::null()
{
    KJSVariant v;
    v.m_var.vt = VT_NULL;
    return v;
}

KJSVariant KJSVariant::fromUnknown(IUnknown* object)
{
    if (object)
        object->AddRef();
    return adoptUnknown(object);
}

KJSVariant KJSVariant::adoptUnknown(IUnknown* object)
{
    KJSVariant v;
    v.m_var.vt = VT_UNKNOWN;
    v.m_var.punkVal = object;
    return v;
}

void KJSVariant::setStorage(void* storage, Deleter deleter)
{
    if (storage)
        m_holder = std::shared_ptr<void>(storage, deleter);
    else
        m_holder.reset();
}

HRESULT KJSVariant::assign(const VARIANT& source)
{
    const VARTYPE vt = source.vt;
    if (vt == VT_BSTR) {
        if (m_holder) {
            // A copy of a value whose text lives in the holder we now share.
            m_var.vt = VT_BSTR;
            m_var.bstrVal = source.bstrVal;
            return S_OK;
        }
        clear();
        releaseHolder();
        m_var.vt = VT_BSTR;
        if (!source.bstrVal)
            return S_OK;
        const UINT length = SysStringLen(source.bstrVal);
        BSTR copy = SysAllocStringLen(source.bstrVal, length);
        if (!copy) {
            if (length != 0)
                setOutOfMemory(m_var);
            return S_OK;
        }
        m_var.bstrVal = copy;
        setStorage(copy, freeBstr);
        return S_OK;
    }
    if (vt == VT_SAFEARRAY) {
        m_var.vt = VT_SAFEARRAY;
        m_var.parray = nullptr;
        return source.parray ? SafeArrayCopy(source.parray, &m_var.parray) : S_OK;
    }
    if (hostvt::isHostType(vt) || vt == VT_BYREF) {
        m_var.vt = vt;
        m_var.llVal = source.llVal;
        return S_OK;
    }
    return VariantCopy(&m_var, &source);
}

HRESULT KJSVariant::attach(VARIANT& source)
{
    const HRESULT hr = clear();
    if (FAILED(hr))
        return hr;
    releaseHolder();
    if (source.vt == VT_BSTR) {
        m_var.vt = VT_BSTR;
        m_var.bstrVal = source.bstrVal;
        setStorage(source.bstrVal, freeBstr);
    } else {
        // Ownership of an interface or array passes with the bytes; copying it here would
        // leave the source's reference with nobody to release it.
        m_var = source;
    }
    zero(source);
    return S_OK;
}

void KJSVariant::attachBstr(void* storage, Deleter deleter) { m_holder = std::shared_ptr<void>(storage, deleter); }

void KJSVariant::releaseHolder() { m_holder.reset(); }

HRESULT KJSVariant::clear()
{
    const VARTYPE vt = m_var.vt;
    HRESULT hr = S_OK;
    if (vt == VT_BSTR) {
        releaseHolder();
    } else if (vt == VT_SAFEARRAY) {
        if (m_var.parray)
            hr = SafeArrayDestroy(m_var.parray);
    } else if (hostvt::isHostType(vt)) {
        if (hostvt::ownsStorage(vt))
            releaseHolder();
    } else if (vt != VT_EMPTY) {
        hr = VariantClear(&m_var);
        if (FAILED(hr))
            return hr;
    }
    zero(m_var);
    return hr;
}

void KJSVariant::setBstr(const OLECHAR* text, std::uint32_t length)
{
    clear();
    releaseHolder();
    m_var.vt = VT_BSTR;
    if (!text)
        return;
    BSTR copy = SysAllocStringLen(text, length);
    if (!copy) {
        if (length != 0)
            setOutOfMemory(m_var);
        return;
    }
    m_var.bstrVal = copy;
    setStorage(copy, freeBstr);
}

void KJSVariant::setBool(VARIANT_BOOL value)
{
    clear();
    m_var.vt = VT_BOOL;
    m_var.boolVal = value;
}

void KJSVariant::setDouble(double value)
{
    clear();
    m_var.vt = VT_R8;
    m_var.dblVal = value;
}

void KJSVariant::setHostValue(VARTYPE type, void* payload, Deleter deleter)
{
    clear();
    releaseHolder();
    m_var.vt = type;
    m_var.byref = payload;
    setStorage(payload, deleter);
}

HRESULT KJSVariant::changeType(VARTYPE type)
{
    VARIANT converted;
    VariantInit(&converted);
    const HRESULT hr = VariantChangeType(&converted, &m_var, 0, type);
    if (FAILED(hr))
        return hr;
    clear();
    attach(converted);
    return S_OK;
}

bool KJSVariant::toBool()
{
    if (m_var.vt != VT_BOOL && FAILED(changeType(VT_BOOL)))
        return false;
    return m_var.boolVal != 0;
}

const OLECHAR* KJSVariant::toBstr()
{
    if (m_var.vt == VT_BSTR || m_var.vt == hostvt::Text)
        return m_var.bstrVal;
    if (hostvt::isHostType(m_var.vt))
        return nullptr;
    if (FAILED(changeType(VT_BSTR)))
        return nullptr;
    return m_var.bstrVal;
}

HRESULT KJSVariant::copyToVariant(VARIANT* out)
{
    const HRESULT hr = VariantClear(out);
    if (FAILED(hr))
        return hr;
    if (m_var.vt == VT_BSTR) {
        zero(*out);
        out->vt = VT_BSTR;
        out->bstrVal = m_var.bstrVal ? SysAllocStringLen(m_var.bstrVal, SysStringLen(m_var.bstrVal)) : nullptr;
        releaseHolder();
    } else if (m_var.vt == hostvt::SizedBlock) {
        zero(*out);
        out->vt = hostvt::SizedBlock;
        out->byref = copySizedBlock(m_var.byref);
        releaseHolder();
    } else {
        *out = m_var;
    }
    zero(m_var);
    return S_OK;
}

IUnknown* KJSVariant::unknown() const
{
    return (m_var.vt == VT_UNKNOWN || m_var.vt == VT_DISPATCH) ? m_var.punkVal : nullptr;
}

KJSVariant makeAsciiVariant(const char* text, int length)
{
    KJSVariant v;
    BSTR wide = SysAllocStringLen(nullptr, UINT(length));
    if (!wide) {
        if (length != 0)
            setOutOfMemory(v.variant());
        else
            v.setBstr(nullptr, 0);
        return v;
    }
    std::copy(text, text + length, wide);
    VARIANT owned;
    VariantInit(&owned);
    owned.vt = VT_BSTR;
    owned.bstrVal = wide;
    v.attach(owned);
    return v;
}

KJSVariant makeBstrVariant(const char16_t* text, int length)
{
    KJSVariant v;
    if (!text) {
        v.setBstr(nullptr, 0);
        return v;
    }
    const std::uint32_t n = length < 0 ? std::char_traits<char16_t>::length(text) : std::uint32_t(length);
    v.setBstr(text, n);
    return v;
}
