// The sample automation class "Sample.Dictionary".

#include "win32/com.h"
#include "win32/text.h"

#include <QMap>

namespace win32::com {

namespace {

// GetIDsOfNames hands these numbers out and Invoke switches on them, so a new member needs a
// number here, a row in kNames and a case in Invoke.
enum Member : DISPID { Add = 1, Item = 2, Count = 3, Child = 4, CompareMode = 5 };

struct Name
{
    const char* text;
    DISPID id;
};
constexpr Name kNames[] = {
    {"Add", Add}, {"Item", Item}, {"Count", Count}, {"Child", Child}, {"CompareMode", CompareMode},
};

class KSampleDictionary final : public KComObject<IDispatch, IID_IDispatch>
{
public:
    // QMap knows nothing of what a VARIANT owns, so each stored value has to be cleared by hand
    // before the map goes.
    ~KSampleDictionary()
    {
        for (VARIANT& v : m_items)
            VariantClear(&v);
        if (m_child)
            m_child->Release();
    }

    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }

    // Looks each name up on its own and goes on past an unknown one, so every slot of ids gets
    // filled: "item" and "foo" give 2 and DISPID_UNKNOWN, with DISP_E_UNKNOWNNAME as the answer.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            const QString name = toQString(names[i]);
            for (const Name& n : kNames) {
                if (name.compare(QLatin1String(n.text), Qt::CaseInsensitive) == 0)
                    ids[i] = n.id;
            }
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override
    {
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        const DISPPARAMS& p = params ? *params : none;
        // The first argument of the call is the last element.
        const auto arg = [&](UINT i) -> VARIANTARG* { return &p.rgvarg[p.cArgs - 1 - i]; };
        const bool get = flags & (DISPATCH_PROPERTYGET | DISPATCH_METHOD);
        switch (id) {
        case Add: {
            if (!(flags & DISPATCH_METHOD))
                return DISP_E_MEMBERNOTFOUND;
            if (p.cArgs != 2)
                return DISP_E_BADPARAMCOUNT;
            QString key;
            if (!keyOf(arg(0), key))
                return DISP_E_TYPEMISMATCH;
            // A duplicate key fails and leaves the stored value alone. Asking before the copy is
            // made leaves nothing to free on this path.
            if (m_items.contains(key))
                return DISP_E_EXCEPTION;
            VARIANT copy;
            VariantInit(&copy);
            // Follows a by-reference argument to its value, so that the map doesn't keep a pointer
            // into the caller's variable.
            if (const HRESULT hr = VariantCopyInd(&copy, arg(1)); FAILED(hr))
                return hr;
            // What copy owns passes to the map here; clearing copy as well would free the stored
            // value.
            m_items.insert(key, copy);
            return S_OK;
        }
        case Item: {
            if (!get)
                return DISP_E_MEMBERNOTFOUND;
            if (p.cArgs != 1)
                return DISP_E_BADPARAMCOUNT;
            QString key;
            if (!keyOf(arg(0), key))
                return DISP_E_TYPEMISMATCH;
            const auto it = m_items.constFind(key);
            // A missing key is no error and isn't added: the call succeeds and result stays as it
            // was passed.
            return result && it != m_items.constEnd() ? VariantCopy(result, &*it) : S_OK;
        }
        case Count:
            if (!get || p.cArgs != 0)
                return get ? DISP_E_BADPARAMCOUNT : DISP_E_MEMBERNOTFOUND;
            if (result) {
                VariantClear(result);
                result->vt = VT_I4;
                result->lVal = LONG(m_items.size());
            }
            return S_OK;
        case Child:
            if (flags & DISPATCH_PROPERTYPUTREF) {
                if (p.cArgs != 1 || arg(0)->vt != VT_DISPATCH || !arg(0)->pdispVal)
                    return DISP_E_TYPEMISMATCH;
                // The new reference is taken before the old one is dropped: setting the child that
                // is already held could otherwise destroy it in between.
                arg(0)->pdispVal->AddRef();
                if (m_child)
                    m_child->Release();
                m_child = arg(0)->pdispVal;
                return S_OK;
            }
            if (!get || p.cArgs != 0)
                return get ? DISP_E_BADPARAMCOUNT : DISP_E_MEMBERNOTFOUND;
            // Made at the first read, as a child made along with its parent would make its own
            // child in turn, without end.
            if (!m_child)
                m_child = new KSampleDictionary;
            if (result) {
                VariantClear(result);
                m_child->AddRef();
                result->vt = VT_DISPATCH;
                result->pdispVal = m_child;
            }
            return S_OK;
        case CompareMode:
            if (flags & DISPATCH_PROPERTYPUT) {
                VARIANT mode;
                VariantInit(&mode);
                // The count is tested first, as arg(0) needs an argument. The mode can change only
                // while the map is empty, because stored keys were folded, or not, under the old
                // one: "A" stored in mode 0 would never be found in mode 1, which looks for "a".
                if (p.cArgs != 1 || FAILED(VariantChangeType(&mode, arg(0), 0, VT_I4)) || mode.lVal < 0 ||
                    mode.lVal > 1 || !m_items.isEmpty())
                    return DISP_E_EXCEPTION;
                m_textCompare = mode.lVal == 1;
                return S_OK;
            }
            if (!get)
                return DISP_E_MEMBERNOTFOUND;
            if (result) {
                VariantClear(result);
                result->vt = VT_I4;
                result->lVal = m_textCompare ? 1 : 0;
            }
            return S_OK;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    }

private:
    // Turns any value that converts to text into a key, so the number 1 and the text "1" are the
    // same key. On failure key is left untouched.
    bool keyOf(const VARIANTARG* value, QString& key) const
    {
        VARIANT text;
        VariantInit(&text);
        if (FAILED(VariantChangeType(&text, value, 0, VT_BSTR)))
            return false;
        key = bstrToQString(text.bstrVal);
        VariantClear(&text);
        if (m_textCompare)
            key = key.toCaseFolded();
        return true;
    }

    QMap<QString, VARIANT> m_items;
    IDispatch* m_child = nullptr;
    bool m_textCompare = false;
};

} // namespace

IUnknown* newSampleDictionary() { return new KSampleDictionary; }

} // namespace win32::com
