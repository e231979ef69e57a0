// VARIANT lifetime: initialising, clearing and copying, with OLE's ownership rules.

#include "ole_internal.h"

#include <cstring>

namespace win32::ole {

HRESULT validateVartype(VARTYPE type)
{
    const VARTYPE base = type & VT_TYPEMASK;
    const VARTYPE modifiers = type & ~VT_TYPEMASK;
    // VT_VECTOR and VT_RESERVED never appear in a VARIANT. VT_RECORD would need IRecordInfo, which this
    // layer does not provide, so it is refused rather than half supported.
    if ((modifiers & ~(VT_ARRAY | VT_BYREF)) != 0 || base > VT_UINT || base == 15)
        return DISP_E_BADVARTYPE;
    if (modifiers != 0 && base <= VT_NULL)
        return DISP_E_BADVARTYPE;
    return S_OK;
}

} // namespace win32::ole

using namespace win32::ole;

void VariantInit(VARIANTARG* value) { value->vt = VT_EMPTY; }

HRESULT VariantClear(VARIANTARG* value)
{
    if (!value)
        return E_INVALIDARG;
    if (HRESULT hr = validateVartype(value->vt); FAILED(hr))
        return hr;
    // A by-reference value points at storage someone else owns.
    if (!(value->vt & VT_BYREF)) {
        if (value->vt & VT_ARRAY) {
            // A locked array stays, and so does the VARIANT holding it.
            if (HRESULT hr = SafeArrayDestroy(value->parray); FAILED(hr))
                return hr;
        } else if (value->vt == VT_BSTR) {
            SysFreeString(value->bstrVal);
        } else if (value->vt == VT_UNKNOWN && value->punkVal) {
            value->punkVal->Release();
        } else if (value->vt == VT_DISPATCH && value->pdispVal) {
            asUnknown(value->pdispVal)->Release();
        }
    }
    value->vt = VT_EMPTY;
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* target, const VARIANTARG* source)
{
    if (!target || !source)
        return E_INVALIDARG;
    if (HRESULT hr = validateVartype(source->vt); FAILED(hr))
        return hr;
    if (target == source)
        return S_OK;
    if (HRESULT hr = VariantClear(target); FAILED(hr))
        return hr;

    *target = *source;
    if (source->vt & VT_BYREF)
        return S_OK;
    HRESULT hr = S_OK;
    if (source->vt & VT_ARRAY) {
        hr = SafeArrayCopy(source->parray, &target->parray);
    } else if (source->vt == VT_BSTR) {
        target->bstrVal = duplicate(source->bstrVal);
        if (source->bstrVal && !target->bstrVal)
            hr = E_OUTOFMEMORY;
    } else if (source->vt == VT_UNKNOWN && source->punkVal) {
        source->punkVal->AddRef();
    } else if (source->vt == VT_DISPATCH && source->pdispVal) {
        asUnknown(source->pdispVal)->AddRef();
    }
    if (FAILED(hr))
        target->vt = VT_EMPTY;
    return hr;
}

HRESULT VariantCopyInd(VARIANT* target, const VARIANTARG* source)
{
    if (!target || !source)
        return E_INVALIDARG;
    if (!(source->vt & VT_BYREF))
        return VariantCopy(target, source);
    // OLE answers E_INVALIDARG here, not DISP_E_BADVARTYPE as VariantCopy does.
    if (FAILED(validateVartype(source->vt)))
        return E_INVALIDARG;

    const VARTYPE type = source->vt & ~VT_BYREF;
    if (type == VT_VARIANT) {
        const VARIANT* inner = source->pvarVal;
        // OLE follows one reference to a VARIANT, not a chain of them.
        if (inner->vt == (VT_VARIANT | VT_BYREF))
            return E_INVALIDARG;
        return VariantCopyInd(target, inner);
    }

    // A by-reference value owns nothing, so a shallow copy keeps the pointer while the target is reset.
    const VARIANT reference = *source;
    if (target != source) {
        if (HRESULT hr = VariantClear(target); FAILED(hr))
            return hr;
    }
    HRESULT hr = S_OK;
    if (type & VT_ARRAY) {
        hr = SafeArrayCopy(*reference.pparray, &target->parray);
    } else if (type == VT_BSTR) {
        target->bstrVal = duplicate(*reference.pbstrVal);
        if (*reference.pbstrVal && !target->bstrVal)
            hr = E_OUTOFMEMORY;
    } else if (type == VT_UNKNOWN || type == VT_DISPATCH) {
        // IDispatch* and IUnknown* share one slot and one layout.
        target->punkVal = *reference.ppunkVal;
        if (target->punkVal)
            target->punkVal->AddRef();
    } else if (type == VT_DECIMAL) {
        // The DECIMAL's first two bytes are the VARIANT's vt, so they are not copied.
        const DECIMAL& value = *reference.pdecVal;
        target->decVal.scale = value.scale;
        target->decVal.sign = value.sign;
        target->decVal.Hi32 = value.Hi32;
        target->decVal.Lo64 = value.Lo64;
    } else {
        std::memcpy(&target->llVal, reference.byref, valueSize(type));
    }
    target->vt = FAILED(hr) ? VARTYPE{VT_EMPTY} : type;
    return hr;
}
