// SAFEARRAY: a descriptor with bounds, element data, and the hidden vartype or IID that OLE keeps in the
// 16 bytes just before the descriptor.

#include "ole_internal.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

using namespace win32::ole;

namespace {

constexpr std::size_t kHiddenBytes = sizeof(GUID);
// The flags that describe how the caller allocated an array; a copy is always allocated here.
constexpr USHORT kAllocationFeatures = FADF_AUTO | FADF_STATIC | FADF_EMBEDDED | FADF_FIXEDSIZE;

std::byte* hidden(SAFEARRAY* array) { return reinterpret_cast<std::byte*>(array) - kHiddenBytes; }

// Indexing through a pointer: the declared array has one entry, the allocation has cDims.
SAFEARRAYBOUND* boundsOf(SAFEARRAY* array) { return array->rgsabound; }

SAFEARRAY* newDescriptor(UINT dims)
{
    const std::size_t size = kHiddenBytes + offsetof(SAFEARRAY, rgsabound) + dims * sizeof(SAFEARRAYBOUND);
    auto* block = static_cast<std::byte*>(std::calloc(1, size));
    if (!block)
        return nullptr;
    auto* array = reinterpret_cast<SAFEARRAY*>(block + kHiddenBytes);
    array->cDims = static_cast<USHORT>(dims);
    return array;
}

void freeDescriptor(SAFEARRAY* array) { std::free(hidden(array)); }

bool elementCount(SAFEARRAY* array, std::size_t& count)
{
    count = 1;
    for (UINT i = 0; i < array->cDims; ++i)
        if (__builtin_mul_overflow(count, boundsOf(array)[i].cElements, &count))
            return false;
    return true;
}

// Zeroed data: empty VARIANTs and null BSTRs and interfaces, so a partly filled array can always be destroyed.
bool allocateData(SAFEARRAY* array)
{
    std::size_t count;
    std::size_t bytes;
    if (!elementCount(array, count) || __builtin_mul_overflow(count, array->cbElements, &bytes))
        return false;
    array->pvData = std::calloc(std::max<std::size_t>(bytes, 1), 1);
    return array->pvData != nullptr;
}

void releaseElements(SAFEARRAY* array)
{
    std::size_t count;
    elementCount(array, count);
    if (array->fFeatures & FADF_VARIANT) {
        auto* values = static_cast<VARIANT*>(array->pvData);
        std::for_each(values, values + count, [](VARIANT& value) { VariantClear(&value); });
    } else if (array->fFeatures & FADF_BSTR) {
        auto* texts = static_cast<BSTR*>(array->pvData);
        std::for_each(texts, texts + count, SysFreeString);
    } else if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        // IDispatch elements are released through the IUnknown at the same address.
        auto* objects = static_cast<IUnknown**>(array->pvData);
        std::for_each(objects, objects + count, [](IUnknown* object) {
            if (object)
                object->Release();
        });
    }
}

// One element's copy into zeroed storage, with the same ownership rules as SafeArrayPutElement.
HRESULT copyElement(const SAFEARRAY* array, const void* source, void* target)
{
    if (array->fFeatures & FADF_VARIANT)
        return VariantCopy(static_cast<VARIANT*>(target), static_cast<const VARIANT*>(source));
    if (array->fFeatures & FADF_BSTR) {
        const BSTR text = *static_cast<const BSTR*>(source);
        *static_cast<BSTR*>(target) = duplicate(text);
        return text && !*static_cast<BSTR*>(target) ? E_OUTOFMEMORY : S_OK;
    }
    if (array->fFeatures & (FADF_UNKNOWN | FADF_DISPATCH)) {
        IUnknown* object = *static_cast<IUnknown* const*>(source);
        if (object)
            object->AddRef();
        *static_cast<IUnknown**>(target) = object;
        return S_OK;
    }
    std::memcpy(target, source, array->cbElements);
    return S_OK;
}

} // namespace

namespace win32::ole {

ULONG valueSize(VARTYPE type)
{
    switch (type) {
    case VT_I1:
    case VT_UI1:
        return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return 2;
    case VT_I4:
    case VT_UI4:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_ERROR:
        return 4;
    case VT_I8:
    case VT_UI8:
    case VT_R8:
    case VT_CY:
    case VT_DATE:
        return 8;
    case VT_BSTR:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return sizeof(void*);
    case VT_DECIMAL:
        return sizeof(DECIMAL);
    case VT_VARIANT:
        return sizeof(VARIANT);
    default:
        return 0;
    }
}

} // namespace win32::ole

SAFEARRAY* SafeArrayCreate(VARTYPE type, UINT dims, const SAFEARRAYBOUND* bounds)
{
    const ULONG size = valueSize(type);
    if (!bounds || dims == 0 || dims > 0xFFFF || size == 0)
        return nullptr;
    SAFEARRAY* array = newDescriptor(dims);
    if (!array)
        return nullptr;
    array->cbElements = size;
    // OLE records an interface array's IID, and any other array's vartype, before the descriptor.
    if (type == VT_UNKNOWN || type == VT_DISPATCH) {
        array->fFeatures = FADF_HAVEIID | (type == VT_UNKNOWN ? FADF_UNKNOWN : FADF_DISPATCH);
        const IID& iid = type == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch;
        std::memcpy(hidden(array), &iid, sizeof iid);
    } else {
        array->fFeatures = FADF_HAVEVARTYPE;
        if (type == VT_BSTR)
            array->fFeatures |= FADF_BSTR;
        else if (type == VT_VARIANT)
            array->fFeatures |= FADF_VARIANT;
        const DWORD stored = type;
        std::memcpy(reinterpret_cast<std::byte*>(array) - sizeof stored, &stored, sizeof stored);
    }
    // The caller lists the leftmost dimension first; the descriptor keeps it last.
    for (UINT i = 0; i < dims; ++i)
        boundsOf(array)[i] = bounds[dims - 1 - i];
    if (!allocateData(array)) {
        freeDescriptor(array);
        return nullptr;
    }
    return array;
}

SAFEARRAY* SafeArrayCreateVector(VARTYPE type, LONG lowerBound, ULONG elements)
{
    const SAFEARRAYBOUND bound{elements, lowerBound};
    return SafeArrayCreate(type, 1, &bound);
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    if (array->cLocks > 0)
        return DISP_E_ARRAYISLOCKED;
    releaseElements(array);
    std::free(array->pvData);
    freeDescriptor(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** target)
{
    if (!target)
        return E_INVALIDARG;
    *target = nullptr;
    if (!source)
        return S_OK;
    SAFEARRAY* copy = newDescriptor(source->cDims);
    if (!copy)
        return E_OUTOFMEMORY;
    // Only these flags promise the hidden bytes; a descriptor the caller built itself has none.
    if (source->fFeatures & (FADF_HAVEIID | FADF_HAVEVARTYPE))
        std::memcpy(hidden(copy), hidden(source), kHiddenBytes);
    copy->fFeatures = source->fFeatures & ~kAllocationFeatures;
    copy->cbElements = source->cbElements;
    std::copy_n(boundsOf(source), source->cDims, boundsOf(copy));
    if (!allocateData(copy)) {
        freeDescriptor(copy);
        return E_OUTOFMEMORY;
    }
    std::size_t count;
    elementCount(source, count);
    const auto* from = static_cast<const std::byte*>(source->pvData);
    auto* to = static_cast<std::byte*>(copy->pvData);
    for (std::size_t offset = 0; offset < count * copy->cbElements; offset += copy->cbElements) {
        if (HRESULT hr = copyElement(copy, from + offset, to + offset); FAILED(hr)) {
            SafeArrayDestroy(copy);
            return hr;
        }
    }
    *target = copy;
    return S_OK;
}

HRESULT SafeArrayPtrOfIndex(SAFEARRAY* array, const LONG* indices, void** element)
{
    if (!array || !indices || !element)
        return E_INVALIDARG;
    // indices[0] is the leftmost dimension, whose bounds are stored last; it varies fastest in memory.
    std::size_t cell = 0;
    std::size_t stride = 1;
    for (UINT d = 0; d < array->cDims; ++d) {
        const SAFEARRAYBOUND& bound = boundsOf(array)[array->cDims - 1 - d];
        const long long offset = static_cast<long long>(indices[d]) - bound.lLbound;
        if (offset < 0 || offset >= static_cast<long long>(bound.cElements))
            return DISP_E_BADINDEX;
        cell += static_cast<std::size_t>(offset) * stride;
        stride *= bound.cElements;
    }
    *element = static_cast<std::byte*>(array->pvData) + cell * array->cbElements;
    return S_OK;
}

HRESULT SafeArrayPutElement(SAFEARRAY* array, const LONG* indices, void* value)
{
    void* element;
    if (HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element); FAILED(hr))
        return hr;
    // BSTR and interface arrays take the value itself, every other array a pointer to it.
    const bool byValue = array->fFeatures & (FADF_BSTR | FADF_UNKNOWN | FADF_DISPATCH);
    if (!value && !byValue)
        return E_INVALIDARG;
    // The array stays locked while its element changes, so it cannot be destroyed meanwhile.
    SafeArrayLock(array);
    HRESULT hr = S_OK;
    if (array->fFeatures & FADF_VARIANT) {
        hr = VariantCopy(static_cast<VARIANT*>(element), static_cast<const VARIANT*>(value));
    } else if (array->fFeatures & FADF_BSTR) {
        // Copy before freeing: the value may be the element itself.
        const BSTR text = static_cast<BSTR>(value);
        const BSTR copy = duplicate(text);
        if (text && !copy) {
            hr = E_OUTOFMEMORY;
        } else {
            SysFreeString(*static_cast<BSTR*>(element));
            *static_cast<BSTR*>(element) = copy;
        }
    } else if (byValue) {
        auto* object = static_cast<IUnknown*>(value);
        IUnknown*& slot = *static_cast<IUnknown**>(element);
        if (object)
            object->AddRef();
        if (slot)
            slot->Release();
        slot = object;
    } else {
        std::memcpy(element, value, array->cbElements);
    }
    SafeArrayUnlock(array);
    return hr;
}

HRESULT SafeArrayGetElement(SAFEARRAY* array, const LONG* indices, void* value)
{
    if (!value)
        return E_INVALIDARG;
    void* element;
    if (HRESULT hr = SafeArrayPtrOfIndex(array, indices, &element); FAILED(hr))
        return hr;
    SafeArrayLock(array);
    // Whatever the output held before is ignored, as OLE does.
    if (array->fFeatures & FADF_VARIANT)
        VariantInit(static_cast<VARIANT*>(value));
    const HRESULT hr = copyElement(array, element, value);
    SafeArrayUnlock(array);
    return hr;
}

UINT SafeArrayGetDim(SAFEARRAY* array) { return array ? array->cDims : 0; }

UINT SafeArrayGetElemsize(SAFEARRAY* array) { return array ? array->cbElements : 0; }

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dim == 0 || dim > array->cDims)
        return DISP_E_BADINDEX;
    // Dimension 1 is the leftmost, stored last.
    *bound = boundsOf(array)[array->cDims - dim].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dim, LONG* bound)
{
    LONG lower;
    if (HRESULT hr = SafeArrayGetLBound(array, dim, &lower); FAILED(hr))
        return hr;
    *bound = static_cast<LONG>(lower + static_cast<long long>(boundsOf(array)[array->cDims - dim].cElements) - 1);
    return S_OK;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* type)
{
    if (!array || !type)
        return E_INVALIDARG;
    if (array->fFeatures & FADF_HAVEIID) {
        *type = array->fFeatures & FADF_DISPATCH ? VT_DISPATCH : VT_UNKNOWN;
    } else if (array->fFeatures & FADF_HAVEVARTYPE) {
        DWORD stored;
        std::memcpy(&stored, reinterpret_cast<std::byte*>(array) - sizeof stored, sizeof stored);
        *type = static_cast<VARTYPE>(stored);
    } else {
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT SafeArrayLock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    std::atomic_ref<ULONG>(array->cLocks).fetch_add(1);
    return S_OK;
}

HRESULT SafeArrayUnlock(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    std::atomic_ref<ULONG> locks(array->cLocks);
    ULONG current = locks.load();
    do {
        if (current == 0)
            return E_UNEXPECTED;
    } while (!locks.compare_exchange_weak(current, current - 1));
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    SafeArrayLock(array);
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array) { return SafeArrayUnlock(array); }
