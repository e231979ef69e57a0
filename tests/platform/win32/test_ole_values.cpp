// BSTR, VARIANT and SAFEARRAY ownership and layout, and the date conversions.

#include "ole_support.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// A BSTR points at its first character, and the byte count sits directly in front of it. This
// reads that count without going through SysStringByteLen, so the layout itself is tested. The
// pointer must not be null.
UINT prefixOf(BSTR text)
{
    UINT bytes;
    std::memcpy(&bytes, reinterpret_cast<const char*>(text) - sizeof bytes, sizeof bytes);
    return bytes;
}

TEST(Bstr, HasByteLengthPrefixAndTerminator)
{
    BSTR text = SysAllocString(u"abc");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(SysStringLen(text), 3u);
    EXPECT_EQ(SysStringByteLen(text), 6u);
    EXPECT_EQ(prefixOf(text), 6u);
    // A view of four characters takes in the terminator as well as the three letters.
    EXPECT_EQ(std::u16string_view(text, 4), std::u16string_view(u"abc\0", 4));
    SysFreeString(text);
}

TEST(Bstr, KeepsInnerNuls)
{
    // The explicit length is needed because a view built from the bare literal would stop at the
    // first NUL and hold just "a".
    constexpr std::u16string_view source(u"a\0b\0c", 5);
    BSTR text = SysAllocStringLen(source.data(), UINT(source.size()));
    EXPECT_EQ(SysStringLen(text), 5u);
    EXPECT_EQ(std::u16string_view(text, 6), std::u16string_view(u"a\0b\0c\0", 6));
    SysFreeString(text);
}

TEST(Bstr, WithoutTextIsZeroedToTheLength)
{
    // With no source pointer there is nothing to copy, so the requested four characters and the
    // terminator must read as zero. The view of five below covers both.
    BSTR text = SysAllocStringLen(nullptr, 4);
    EXPECT_EQ(SysStringLen(text), 4u);
    EXPECT_EQ(std::u16string_view(text, 5), std::u16string_view(u"\0\0\0\0\0", 5));
    SysFreeString(text);
}

TEST(Bstr, ByteLengthMayBeOdd)
{
    // Three bytes make one whole UTF-16 character, since 3 / 2 rounds down to 1. The terminator is
    // still two bytes wide and follows the odd byte directly, which is why five bytes are
    // compared.
    BSTR text = SysAllocStringByteLen("abc", 3);
    EXPECT_EQ(SysStringByteLen(text), 3u);
    EXPECT_EQ(SysStringLen(text), 1u);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(text), 5), std::string_view("abc\0\0", 5));
    SysFreeString(text);
}

// A null BSTR counts as an empty string: both length functions accept it and return 0, and freeing
// it does nothing.
TEST(Bstr, NullIsEmpty)
{
    EXPECT_EQ(SysAllocString(nullptr), nullptr);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_EQ(SysStringByteLen(nullptr), 0u);
    SysFreeString(nullptr);
}

TEST(Bstr, ReallocatesFromItsOwnText)
{
    BSTR text = SysAllocString(u"hello world");
    // The source pointer lies inside the block being replaced: text + 6 is the "w" of "world". The
    // five characters must be taken over before the old block is released or overwritten.
    EXPECT_EQ(SysReAllocStringLen(&text, text + 6, 5), TRUE);
    EXPECT_EQ(std::u16string_view(text, SysStringLen(text) + 1), std::u16string_view(u"world\0", 6));
    SysFreeString(text);
}

TEST(Bstr, IsOneMallocBlockStartingAtThePrefix)
{
    // Another shared object may free it with free(); the sanitizer checks the allocator matches.
    BSTR text = SysAllocString(u"x");
    std::free(reinterpret_cast<char*>(text) - sizeof(UINT));
}

TEST(VariantClear, ReleasesWhatItOwns)
{
    // The count starts at 1, held by the test itself. Every further reference handed to a variant
    // or array has to be gone again at the end, so a final count of 1 means that nothing leaked
    // and nothing was released twice.
    CountedObject object;
    VARIANT value;
    value.vt = VT_UNKNOWN;
    value.punkVal = &object;
    // The variant is filled by hand, so the reference it will own has to be added by hand too.
    // VariantClear then takes the count from 2 back to 1.
    object.AddRef();
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
    EXPECT_EQ(object.references, 1u);

    value.vt = VT_DISPATCH;
    value.pdispVal = object.dispatch();
    object.AddRef();
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(object.references, 1u);

    // Under the leak checker these show that the text and the array with its element are freed.
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(u"owned");
    EXPECT_EQ(VariantClear(&value), S_OK);
    value.vt = VT_ARRAY | VT_UNKNOWN;
    value.parray = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    const LONG index = 0;
    // Storing the pointer adds a reference for the array, giving 2. Clearing the variant destroys
    // the array, which releases its element and brings the count back to 1.
    ASSERT_EQ(SafeArrayPutElement(value.parray, &index, static_cast<IUnknown*>(&object)), S_OK);
    EXPECT_EQ(object.references, 2u);
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(object.references, 1u);
}

// A VT_BYREF variant borrows the storage it points to. Clearing it resets vt but must neither free
// the string nor release the interface, because the owner still uses them.
TEST(VariantClear, LeavesByReferenceValuesAlone)
{
    Value owner = text(u"kept");
    CountedObject object;
    IUnknown* pointer = &object;
    VARIANT value;
    value.vt = VT_BSTR | VT_BYREF;
    value.pbstrVal = &owner.v.bstrVal;
    EXPECT_EQ(VariantClear(&value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
    value.vt = VT_UNKNOWN | VT_BYREF;
    value.ppunkVal = &pointer;
    EXPECT_EQ(VariantClear(&value), S_OK);
    // No reference was added for the borrowed pointer, so the count must still be 1. A release
    // here would have taken it to 0 while the object is on the stack.
    EXPECT_EQ(object.references, 1u);
    EXPECT_TRUE(holds(owner.v, text(u"kept").v));
}

TEST(VariantClear, RejectsInvalidTypes)
{
    // The list mixes base types that VariantClear refuses with flag combinations that are not
    // allowed on an otherwise known type.
    for (const VARTYPE type : {VARTYPE(15), VARTYPE(VT_VOID), VARTYPE(VT_EMPTY | VT_BYREF), VARTYPE(VT_NULL | VT_ARRAY),
                               VARTYPE(VT_I4 | 0x1000), VARTYPE(VT_I4 | 0x8000), VARTYPE(VT_RECORD)}) {
        VARIANT value;
        // Just vt is set and the union stays uninitialized, so VariantClear has to reject the type
        // before it looks at the value.
        value.vt = type;
        EXPECT_EQ(VariantClear(&value), DISP_E_BADVARTYPE) << type;
        EXPECT_EQ(value.vt, type);
    }
}

TEST(VariantClear, KeepsALockedArray)
{
    VARIANT value;
    value.vt = VT_ARRAY | VT_I4;
    value.parray = SafeArrayCreateVector(VT_I4, 0, 2);
    ASSERT_EQ(SafeArrayLock(value.parray), S_OK);
    // A locked array may have its data in use, so the clear fails as a whole. Keeping vt leaves
    // the variant as owner of the array, and the same call succeeds once the lock is gone.
    EXPECT_EQ(VariantClear(&value), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(value.vt, VT_ARRAY | VT_I4);
    ASSERT_EQ(SafeArrayUnlock(value.parray), S_OK);
    EXPECT_EQ(VariantClear(&value), S_OK);
}

TEST(VariantCopy, DuplicatesTextAndAddsReferences)
{
    // The inner NUL shows that the copy goes by the stored length and not by the terminator.
    const Value source = text(std::u16string_view(u"a\0b", 3));
    Value copy;
    ASSERT_EQ(VariantCopy(&copy.v, &source.v), S_OK);
    EXPECT_NE(copy.v.bstrVal, source.v.bstrVal);
    EXPECT_TRUE(holds(copy.v, source.v));

    CountedObject object;
    {
        const Value held = unknown(&object);
        Value other;
        ASSERT_EQ(VariantCopy(&other.v, &held.v), S_OK);
        EXPECT_EQ(other.v.punkVal, &object);
        // One reference belongs to the test, one to held and one to other.
        EXPECT_EQ(object.references, 3u);
        const Value viaDispatch = dispatch(object);
        ASSERT_EQ(VariantCopy(&other.v, &viaDispatch.v), S_OK);
        // Creating viaDispatch raises the count from 3 to 4. The copy then releases what other
        // held and adds a new reference, so the count stays at 4.
        EXPECT_EQ(object.references, 4u);
    }
    // The three Value objects of the inner block have released their references on leaving it.
    EXPECT_EQ(object.references, 1u);
}

TEST(VariantCopy, ClearsTheTargetFirst)
{
    CountedObject object;
    Value target = unknown(&object);
    const Value source = i4(7);
    // The target owns a reference before the call. Overwriting it without clearing would leave the
    // count at 2.
    ASSERT_EQ(VariantCopy(&target.v, &source.v), S_OK);
    EXPECT_EQ(object.references, 1u);
    EXPECT_TRUE(holds(target.v, i4(7).v));
}

TEST(VariantCopy, OntoItselfChangesNothing)
{
    Value value = text(u"same");
    const BSTR before = value.v.bstrVal;
    // Clearing the target first, as for two different variants, would free the text that is about
    // to be copied. The unchanged pointer shows that the string was not even reallocated.
    EXPECT_EQ(VariantCopy(&value.v, &value.v), S_OK);
    EXPECT_EQ(value.v.bstrVal, before);
}

TEST(VariantCopy, CopiesArraysDeeply)
{
    // The new array goes straight into the variant, which owns it from then on and destroys it
    // with its elements.
    Value source = Value::of(VT_ARRAY | VT_BSTR, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_BSTR, 0, 1); });
    const LONG index = 0;
    const Value element = text(u"element");
    ASSERT_EQ(SafeArrayPutElement(source.v.parray, &index, element.v.bstrVal), S_OK);
    Value copy;
    ASSERT_EQ(VariantCopy(&copy.v, &source.v), S_OK);
    ASSERT_NE(copy.v.parray, source.v.parray);
    BSTR* copied;
    BSTR* original;
    // SafeArrayPtrOfIndex yields the address of the slot, not the value in it, so for a VT_BSTR
    // array the result is a BSTR*.
    ASSERT_EQ(SafeArrayPtrOfIndex(copy.v.parray, &index, reinterpret_cast<void**>(&copied)), S_OK);
    ASSERT_EQ(SafeArrayPtrOfIndex(source.v.parray, &index, reinterpret_cast<void**>(&original)), S_OK);
    // Different pointers with equal text prove a deep copy. Shared strings would be freed twice
    // when both arrays are destroyed.
    EXPECT_NE(*copied, *original);
    EXPECT_EQ(std::u16string_view(*copied), u"element");
}

TEST(VariantCopy, KeepsAReferenceAReference)
{
    LONG number = 5;
    VARIANT source;
    source.vt = VT_I4 | VT_BYREF;
    source.plVal = &number;
    Value copy;
    // VariantCopy does not dereference: the copy refers to the same LONG, so number has to outlive
    // both variants. VariantCopyInd is the call that fetches the value.
    ASSERT_EQ(VariantCopy(&copy.v, &source), S_OK);
    EXPECT_EQ(copy.v.vt, VT_I4 | VT_BYREF);
    EXPECT_EQ(copy.v.plVal, &number);
}

TEST(VariantCopyInd, Dereferences)
{
    LONG number = -5;
    DOUBLE real = 2.25;
    VARIANT_BOOL flag = VARIANT_TRUE;
    Value owner = text(u"text");
    VARIANT inner = i8(1234567890123LL).v;
    const Value decimalSource = decimal(true, 2, 12345);
    // In a VARIANT the DECIMAL lies over the whole structure, and its first reserved word shares
    // the place of vt. Code that dereferences a DECIMAL must therefore set vt after writing the
    // value, or the copy overwrites the type.
    DECIMAL decimalValue = decimalSource.v.decVal;
    struct Case
    {
        VARTYPE type;
        void* target;
        Value expected;
    };
    // For VT_VARIANT the expected result has the type of the inner variant, here VT_I8, because
    // the reference is resolved to the value it leads to.
    const Case cases[] = {
        {VT_I4, &number, i4(-5)},
        {VT_R8, &real, r8(2.25)},
        {VT_BOOL, &flag, boolean(VARIANT_TRUE)},
        {VT_BSTR, &owner.v.bstrVal, text(u"text")},
        {VT_VARIANT, &inner, i8(1234567890123LL)},
        {VT_DECIMAL, &decimalValue, decimal(true, 2, 12345)},
    };
    for (const Case& c : cases) {
        VARIANT source;
        source.vt = VT_BYREF | c.type;
        // The generic byref member stores the address whatever the type is, so one loop can serve
        // all the cases.
        source.byref = c.target;
        Value copy;
        ASSERT_EQ(VariantCopyInd(&copy.v, &source), S_OK) << c.type;
        EXPECT_TRUE(holds(copy.v, c.expected.v)) << c.type;
        // In place as well.
        EXPECT_EQ(VariantCopyInd(&source, &source), S_OK);
        // With source as its own target, the pointer has to be read before the result overwrites
        // it, since both share the union.
        EXPECT_TRUE(holds(source, c.expected.v)) << c.type;
        // After the call in place, source holds its own value instead of a borrowed pointer. It is
        // a plain VARIANT with no destructor, so a duplicated string would leak without this.
        VariantClear(&source);
    }
}

TEST(VariantCopyInd, DuplicatesWhatItDereferences)
{
    Value owner = text(u"text");
    VARIANT source;
    source.vt = VT_BSTR | VT_BYREF;
    source.pbstrVal = &owner.v.bstrVal;
    Value copy;
    ASSERT_EQ(VariantCopyInd(&copy.v, &source), S_OK);
    // The source borrows the string, but the copy must own a separate one. Sharing it would lead
    // to two frees, by owner and by copy.
    EXPECT_NE(copy.v.bstrVal, owner.v.bstrVal);

    CountedObject object;
    IUnknown* pointer = &object;
    source.vt = VT_UNKNOWN | VT_BYREF;
    source.ppunkVal = &pointer;
    // The target still holds the string from the previous call, which has to be freed first. The
    // new reference makes the count 2, as neither pointer nor source holds one.
    ASSERT_EQ(VariantCopyInd(&copy.v, &source), S_OK);
    EXPECT_EQ(copy.v.vt, VT_UNKNOWN);
    EXPECT_EQ(object.references, 2u);
    VariantClear(&copy.v);
    EXPECT_EQ(object.references, 1u);

    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, 3);
    source.vt = VT_ARRAY | VT_I4 | VT_BYREF;
    source.pparray = &array;
    ASSERT_EQ(VariantCopyInd(&copy.v, &source), S_OK);
    EXPECT_EQ(copy.v.vt, VT_ARRAY | VT_I4);
    EXPECT_NE(copy.v.parray, array);
    // The original array was merely referred to by source, so it is destroyed by hand. The
    // duplicate belongs to copy and goes with it.
    SafeArrayDestroy(array);
}

TEST(VariantCopyInd, FollowsOneVariantReferenceOnly)
{
    // The chain is outer to middle to inner. Resolving outer gives middle, which is itself a
    // reference to a variant, and this second level is refused with the target left empty.
    VARIANT inner = i4(1).v;
    VARIANT middle;
    middle.vt = VT_VARIANT | VT_BYREF;
    middle.pvarVal = &inner;
    VARIANT outer;
    outer.vt = VT_VARIANT | VT_BYREF;
    outer.pvarVal = &middle;
    Value copy;
    EXPECT_EQ(VariantCopyInd(&copy.v, &outer), E_INVALIDARG);
    EXPECT_EQ(copy.v.vt, VT_EMPTY);
}

// The array's own storage order, and what SafeArrayGetLBound/GetUBound report by dimension number.
TEST(SafeArray, StoresTheLeftmostDimensionLast)
{
    // Each bound is an element count followed by a lower bound, so the first index runs from 1 to
    // 3 and the second from -2 to 1. SafeArrayCreate takes them leftmost first.
    const SAFEARRAYBOUND bounds[] = {{3, 1}, {4, -2}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(SafeArrayGetDim(array), 2u);
    EXPECT_EQ(SafeArrayGetElemsize(array), 4u);
    // The descriptor keeps the bounds in reverse: entry 0 is the rightmost dimension. Code that
    // reads rgsabound directly must turn the order round.
    const SAFEARRAYBOUND* stored = array->rgsabound;
    EXPECT_EQ(stored[0].cElements, 4u);
    EXPECT_EQ(stored[0].lLbound, -2);
    EXPECT_EQ(stored[1].cElements, 3u);
    EXPECT_EQ(stored[1].lLbound, 1);
    LONG bound = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 1, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    EXPECT_EQ(SafeArrayGetUBound(array, 1, &bound), S_OK);
    // The upper bound is inclusive: lower bound + count - 1, so 1 + 3 - 1 = 3 here and -2 + 4 - 1
    // = 1 for the second dimension.
    EXPECT_EQ(bound, 3);
    EXPECT_EQ(SafeArrayGetLBound(array, 2, &bound), S_OK);
    EXPECT_EQ(bound, -2);
    EXPECT_EQ(SafeArrayGetUBound(array, 2, &bound), S_OK);
    EXPECT_EQ(bound, 1);
    // Dimension numbers start at 1, so in an array of two dimensions both 0 and 3 are out of
    // range.
    EXPECT_EQ(SafeArrayGetLBound(array, 0, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(array, 3, &bound), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, TwoDimensionsVaryTheLeftmostIndexFastest)
{
    const SAFEARRAYBOUND bounds[] = {{3, 1}, {4, -2}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    for (LONG i = 1; i <= 3; ++i)
        for (LONG j = -2; j <= 1; ++j) {
            const LONG indices[] = {i, j};
            // 100 * i + j differs for each pair of indices, so an element stored in the wrong
            // place shows up as a wrong number.
            LONG value = 100 * i + j;
            ASSERT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
        }
    LONG* data;
    ASSERT_EQ(SafeArrayAccessData(array, reinterpret_cast<void**>(&data)), S_OK);
    for (LONG i = 1; i <= 3; ++i)
        for (LONG j = -2; j <= 1; ++j) {
            // Subtracting the lower bounds gives zero-based positions, and the second index
            // advances by the three elements of the first. For i = 2 and j = 0 the offset is 1 + 3
            // * 2 = 7, which must hold 200.
            EXPECT_EQ(data[(i - 1) + 3 * (j + 2)], 100 * i + j) << i << "," << j;
            const LONG indices[] = {i, j};
            LONG value = 0;
            EXPECT_EQ(SafeArrayGetElement(array, indices, &value), S_OK);
            EXPECT_EQ(value, 100 * i + j);
        }
    // SafeArrayAccessData holds a lock until SafeArrayUnaccessData, so the array cannot be
    // destroyed while data is in use.
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, ThreeDimensionsVaryTheLeftmostIndexFastest)
{
    const SAFEARRAYBOUND bounds[] = {{2, 0}, {3, 1}, {4, -1}};
    SAFEARRAY* array = SafeArrayCreate(VT_I2, 3, bounds);
    ASSERT_NE(array, nullptr);
    LONG bound = 0;
    EXPECT_EQ(SafeArrayGetLBound(array, 3, &bound), S_OK);
    EXPECT_EQ(bound, -1);
    EXPECT_EQ(array->rgsabound[0].cElements, 4u);
    auto* data = static_cast<SHORT*>(array->pvData);
    for (LONG i = 0; i <= 1; ++i)
        for (LONG j = 1; j <= 3; ++j)
            for (LONG k = -1; k <= 2; ++k) {
                const LONG indices[] = {i, j, k};
                SHORT value = static_cast<SHORT>(100 * i + 10 * j + k);
                ASSERT_EQ(SafeArrayPutElement(array, indices, &value), S_OK);
                void* element;
                ASSERT_EQ(SafeArrayPtrOfIndex(array, indices, &element), S_OK);
                // The strides are 1, 2 and 2 * 3 = 6, each being the product of the counts to its
                // left. The last element, i = 1, j = 3, k = 2, lies at 1 + 4 + 18 = 23 of 24
                // elements and holds 132.
                const std::ptrdiff_t offset = i + 2 * (j - 1) + 6 * (k + 1);
                EXPECT_EQ(static_cast<SHORT*>(element), data + offset);
                EXPECT_EQ(data[offset], value);
            }
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, RejectsIndicesOutsideTheBounds)
{
    const SAFEARRAYBOUND bounds[] = {{3, 1}, {4, -2}};
    SAFEARRAY* array = SafeArrayCreate(VT_I4, 2, bounds);
    LONG value = 1;
    void* element;
    // Each pair is one step outside a single bound while the other index is valid: 0 and 4 around
    // 1 to 3, then -3 and 2 around -2 to 1.
    for (const auto& indices : std::vector<std::vector<LONG>>{{0, 0}, {4, 0}, {1, -3}, {1, 2}}) {
        EXPECT_EQ(SafeArrayPutElement(array, indices.data(), &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(array, indices.data(), &value), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayPtrOfIndex(array, indices.data(), &element), DISP_E_BADINDEX);
    }
    // A failed access must not leave a lock behind, or the destroy that follows would be refused.
    EXPECT_EQ(array->cLocks, 0u);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, RecordsFeaturesAndVartype)
{
    struct Case
    {
        VARTYPE type;
        USHORT features;
        UINT size;
    };
    // Interface arrays carry FADF_HAVEIID and the other types carry FADF_HAVEVARTYPE. The flag
    // tells which kind of data is stored in front of the descriptor.
    const Case cases[] = {
        {VT_VARIANT, FADF_HAVEVARTYPE | FADF_VARIANT, sizeof(VARIANT)},
        {VT_BSTR, FADF_HAVEVARTYPE | FADF_BSTR, sizeof(BSTR)},
        {VT_UNKNOWN, FADF_HAVEIID | FADF_UNKNOWN, sizeof(void*)},
        {VT_DISPATCH, FADF_HAVEIID | FADF_DISPATCH, sizeof(void*)},
        {VT_BOOL, FADF_HAVEVARTYPE, 2},
        {VT_I1, FADF_HAVEVARTYPE, 1},
        {VT_UI2, FADF_HAVEVARTYPE, 2},
        {VT_I4, FADF_HAVEVARTYPE, 4},
        {VT_UINT, FADF_HAVEVARTYPE, 4},
        {VT_ERROR, FADF_HAVEVARTYPE, 4},
        {VT_R4, FADF_HAVEVARTYPE, 4},
        {VT_I8, FADF_HAVEVARTYPE, 8},
        {VT_R8, FADF_HAVEVARTYPE, 8},
        {VT_CY, FADF_HAVEVARTYPE, 8},
        {VT_DATE, FADF_HAVEVARTYPE, 8},
        {VT_DECIMAL, FADF_HAVEVARTYPE, sizeof(DECIMAL)},
    };
    for (const Case& c : cases) {
        SAFEARRAY* array = SafeArrayCreateVector(c.type, 0, 2);
        ASSERT_NE(array, nullptr) << c.type;
        EXPECT_EQ(array->fFeatures, c.features) << c.type;
        EXPECT_EQ(array->cbElements, c.size) << c.type;
        VARTYPE type = VT_EMPTY;
        EXPECT_EQ(SafeArrayGetVartype(array, &type), S_OK);
        EXPECT_EQ(type, c.type);
        // The hidden data ends where the descriptor begins: a vartype takes the four bytes before
        // it, an interface identifier the sixteen bytes before it. The array pointer is therefore
        // not the start of the allocation.
        const auto* before = reinterpret_cast<const std::byte*>(array);
        if (c.features & FADF_HAVEVARTYPE) {
            DWORD stored;
            std::memcpy(&stored, before - 4, 4);
            EXPECT_EQ(stored, c.type);
        } else {
            IID stored;
            std::memcpy(&stored, before - 16, 16);
            EXPECT_EQ(stored, c.type == VT_UNKNOWN ? IID_IUnknown : IID_IDispatch);
        }
        EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    }
}

TEST(SafeArray, RefusesWhatItCannotHold)
{
    const SAFEARRAYBOUND bound{2, 0};
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_NULL, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_RECORD, 1, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &bound), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
    // Three such counts times four bytes is close to 2 to the power of 98, more than 64 bits can
    // hold. The size calculation has to notice the overflow, because a wrapped product could pass
    // as a small allocation.
    const SAFEARRAYBOUND huge[] = {{0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}, {0xFFFFFFFF, 0}};
    EXPECT_EQ(SafeArrayCreate(VT_I4, 3, huge), nullptr);
}

TEST(SafeArray, MayHaveNoElements)
{
    // One count of 0 makes the total 0, yet the array is valid, keeps both dimensions and can be
    // copied and destroyed. No index is valid in it, not even the lower bounds.
    const SAFEARRAYBOUND bounds[] = {{2, 0}, {0, 0}};
    SAFEARRAY* array = SafeArrayCreate(VT_BSTR, 2, bounds);
    ASSERT_NE(array, nullptr);
    const LONG indices[] = {0, 0};
    void* element;
    EXPECT_EQ(SafeArrayPtrOfIndex(array, indices, &element), DISP_E_BADINDEX);
    SAFEARRAY* copy;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    EXPECT_EQ(SafeArrayGetDim(copy), 2u);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, InterfaceElementsHoldReferences)
{
    CountedObject object;
    CountedObject other;
    SAFEARRAY* array = SafeArrayCreateVector(VT_DISPATCH, 0, 2);
    const LONG first = 0;
    const LONG second = 1;
    ASSERT_EQ(SafeArrayPutElement(array, &first, object.dispatch()), S_OK);
    ASSERT_EQ(SafeArrayPutElement(array, &second, object.dispatch()), S_OK);
    // The same object in two slots is counted twice, plus the reference of the test itself.
    // Replacing the second slot then releases one of them.
    EXPECT_EQ(object.references, 3u);
    ASSERT_EQ(SafeArrayPutElement(array, &second, other.dispatch()), S_OK);
    EXPECT_EQ(object.references, 2u);
    EXPECT_EQ(other.references, 2u);
    // Putting the element's own object again keeps it alive.
    ASSERT_EQ(SafeArrayPutElement(array, &second, other.dispatch()), S_OK);
    EXPECT_EQ(other.references, 2u);

    IDispatch* got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &first, &got), S_OK);
    EXPECT_EQ(got, object.dispatch());
    EXPECT_EQ(object.references, 3u);
    // SafeArrayGetElement hands out a reference that the caller has to release. This gives it back
    // directly on the object, as got shares its count.
    object.Release();

    SAFEARRAY* copy;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    // The copy adds one reference for each slot, so each object has one from the test, one from
    // the array and one from the copy.
    EXPECT_EQ(object.references, 3u);
    EXPECT_EQ(other.references, 3u);
    VARTYPE type;
    EXPECT_EQ(SafeArrayGetVartype(copy, &type), S_OK);
    EXPECT_EQ(type, VT_DISPATCH);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(other.references, 1u);
}

TEST(SafeArray, TextElementsAreCopies)
{
    // The vector starts at index 5 and has one element, so 5 is the single valid index.
    SAFEARRAY* array = SafeArrayCreateVector(VT_BSTR, 5, 1);
    const LONG index = 5;
    const Value source = text(std::u16string_view(u"x\0y", 3));
    ASSERT_EQ(SafeArrayPutElement(array, &index, source.v.bstrVal), S_OK);
    BSTR* element;
    ASSERT_EQ(SafeArrayPtrOfIndex(array, &index, reinterpret_cast<void**>(&element)), S_OK);
    EXPECT_NE(*element, source.v.bstrVal);
    // Putting the element itself back must not read freed text.
    ASSERT_EQ(SafeArrayPutElement(array, &index, *element), S_OK);
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(array, &index, &got), S_OK);
    EXPECT_NE(got, *element);
    EXPECT_EQ(std::u16string_view(got, SysStringLen(got)), std::u16string_view(u"x\0y", 3));
    // The string returned by SafeArrayGetElement is a further copy that belongs to the caller.
    // Destroying the array frees just its own.
    SysFreeString(got);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
}

TEST(SafeArray, VariantElementsAreCopies)
{
    CountedObject object;
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    const LONG first = 0;
    const LONG second = 1;
    Value textValue = text(u"inside");
    Value objectValue = unknown(&object);
    ASSERT_EQ(SafeArrayPutElement(array, &first, &textValue.v), S_OK);
    ASSERT_EQ(SafeArrayPutElement(array, &second, &objectValue.v), S_OK);
    // The references belong to the test, to objectValue and to the copied variant in the array.
    // Copying the array adds a fourth.
    EXPECT_EQ(object.references, 3u);

    SAFEARRAY* copy;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    EXPECT_EQ(object.references, 4u);
    VARIANT got;
    got.vt = 0xFFFF; // whatever the output held is ignored
    ASSERT_EQ(SafeArrayGetElement(copy, &first, &got), S_OK);
    EXPECT_TRUE(holds(got, textValue.v));
    // The fetched variant owns its own string, and as a plain VARIANT it has to be cleared by
    // hand.
    VariantClear(&got);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(object.references, 3u);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    // Both arrays are gone, and objectValue still holds its reference, hence 2 and not 1.
    EXPECT_EQ(object.references, 2u);
}

TEST(SafeArray, CopiesNumbersAndBounds)
{
    const SAFEARRAYBOUND bounds[] = {{2, -1}, {3, 4}};
    SAFEARRAY* array = SafeArrayCreate(VT_R8, 2, bounds);
    auto* data = static_cast<double*>(array->pvData);
    // The six values, 2 * 3, are written in storage order without regard to indices, since the
    // copy is compared byte by byte.
    for (int i = 0; i < 6; ++i)
        data[i] = i * 1.5;
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(array, &copy), S_OK);
    ASSERT_NE(copy->pvData, array->pvData);
    EXPECT_EQ(std::memcmp(copy->pvData, array->pvData, 6 * sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(copy->rgsabound, array->rgsabound, 2 * sizeof(SAFEARRAYBOUND)), 0);
    EXPECT_EQ(copy->fFeatures, array->fFeatures);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    // Copying a null array succeeds and sets the output to null. Here copy still held the address
    // of the destroyed array, so an output left untouched would be noticed.
    EXPECT_EQ(SafeArrayCopy(nullptr, &copy), S_OK);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(SafeArrayDestroy(nullptr), S_OK);
}

TEST(SafeArray, CopiesADescriptorTheCallerBuilt)
{
    // A stack descriptor has no hidden vartype before it; the sanitizer catches any read there.
    LONG numbers[] = {4, 5, 6};
    SAFEARRAY local{1, FADF_AUTO, sizeof(LONG), 0, numbers, {{3, 1}}};
    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(&local, &copy), S_OK);
    // FADF_AUTO describes the stack descriptor and must not pass to the copy, which is allocated.
    // With no vartype flag either, SafeArrayGetVartype cannot name a type.
    EXPECT_EQ(copy->fFeatures, 0);
    VARTYPE type;
    EXPECT_EQ(SafeArrayGetVartype(copy, &type), E_INVALIDARG);
    // The lower bound is 1, so index 3 is the last element.
    const LONG index = 3;
    LONG value = 0;
    ASSERT_EQ(SafeArrayGetElement(copy, &index, &value), S_OK);
    EXPECT_EQ(value, 6);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
}

TEST(SafeArray, LocksCount)
{
    CountedObject object;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, 1);
    const LONG index = 0;
    ASSERT_EQ(SafeArrayPutElement(array, &index, static_cast<IUnknown*>(&object)), S_OK);
    // Unlocking with a count of 0 is an error and must leave the count at 0, since the two locks
    // below need exactly two unlocks.
    EXPECT_EQ(SafeArrayUnlock(array), E_UNEXPECTED);
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), DISP_E_ARRAYISLOCKED);
    // The refused destroy calls must not have released the element: one reference is the test's
    // and one the array's.
    EXPECT_EQ(object.references, 2u);
    ASSERT_EQ(SafeArrayUnlock(array), S_OK);
    EXPECT_EQ(SafeArrayDestroy(array), S_OK);
    EXPECT_EQ(object.references, 1u);
}

SYSTEMTIME timeOf(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0,
                  WORD milliseconds = 0)
{
    // The third member of SYSTEMTIME is the weekday, which stands between month and day and is set
    // to 0 here. Nothing is checked, so the tests can also build impossible dates.
    return {year, month, 0, day, hour, minute, second, milliseconds};
}

testing::AssertionResult sameTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    // SYSTEMTIME consists of eight WORDs without padding, so comparing bytes compares every
    // member, including the weekday.
    if (std::memcmp(&a, &b, sizeof a) == 0)
        return testing::AssertionSuccess();
    char text[160];
    std::snprintf(text, sizeof text, "%u-%u-%u (%u) %u:%u:%u.%u, expected %u-%u-%u (%u) %u:%u:%u.%u", a.wYear, a.wMonth,
                  a.wDay, a.wDayOfWeek, a.wHour, a.wMinute, a.wSecond, a.wMilliseconds, b.wYear, b.wMonth, b.wDay,
                  b.wDayOfWeek, b.wHour, b.wMinute, b.wSecond, b.wMilliseconds);
    return testing::AssertionFailure() << text;
}

SYSTEMTIME withWeekday(SYSTEMTIME time, WORD dayOfWeek)
{
    time.wDayOfWeek = dayOfWeek;
    return time;
}

TEST(Dates, KnownDays)
{
    struct Case
    {
        DATE date;
        SYSTEMTIME time;
    };
    // DATE counts days from 1899-12-30. 60 and 61 are neighbours because 1900 had no February 29.
    // In 3.34 the fraction is 0.34 * 86400 = 29376 seconds, or 8:09:36. -657434.5 is still valid
    // though it is below -657434: its whole part is the first day allowed, and the fraction means
    // noon.
    const Case cases[] = {
        {25569.0, withWeekday(timeOf(1970, 1, 1), 4)},
        {0.0, withWeekday(timeOf(1899, 12, 30), 6)},
        {2.0, withWeekday(timeOf(1900, 1, 1), 1)},
        {60.0, withWeekday(timeOf(1900, 2, 28), 3)},
        {61.0, withWeekday(timeOf(1900, 3, 1), 4)},
        {36526.0, withWeekday(timeOf(2000, 1, 1), 6)},
        {36585.0, withWeekday(timeOf(2000, 2, 29), 2)},
        {2.5, withWeekday(timeOf(1900, 1, 1, 12), 1)},
        {3.34, withWeekday(timeOf(1900, 1, 2, 8, 9, 36), 2)},
        // Before 1899-12-30 the whole part is the day and the fraction still counts forward from its midnight.
        {-1.25, withWeekday(timeOf(1899, 12, 29, 6), 5)},
        {-2.75, withWeekday(timeOf(1899, 12, 28, 18), 4)},
        {-49192.24, withWeekday(timeOf(1765, 4, 24, 5, 45, 36), 3)},
        {-657434.0, withWeekday(timeOf(100, 1, 1), 5)},
        {-657434.5, withWeekday(timeOf(100, 1, 1, 12), 5)},
        {2958465.0, withWeekday(timeOf(9999, 12, 31), 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME time;
        ASSERT_EQ(VariantTimeToSystemTime(c.date, &time), TRUE);
        EXPECT_TRUE(sameTime(time, c.time));
        DATE back = 0;
        ASSERT_EQ(SystemTimeToVariantTime(&c.time, &back), TRUE);
        // Some fractions, such as .34, have no exact binary form, so a small tolerance is allowed.
        EXPECT_NEAR(back, c.date, 1e-9);
    }
}

TEST(Dates, DayZeroReadsTheFractionEitherWay)
{
    SYSTEMTIME time;
    // Truncated, -0.25 has the whole part 0, so it means 6:00 on day zero just as 0.25 does.
    // Converting back yields the positive form, so the sign is not preserved.
    ASSERT_EQ(VariantTimeToSystemTime(-0.25, &time), TRUE);
    EXPECT_TRUE(sameTime(time, withWeekday(timeOf(1899, 12, 30, 6), 6)));
    DATE back = 0;
    ASSERT_EQ(SystemTimeToVariantTime(&time, &back), TRUE);
    EXPECT_EQ(back, 0.25);
}

TEST(Dates, RoundToTheNearestSecond)
{
    const double second = 1.0 / 86400;
    struct Case
    {
        DATE date;
        SYSTEMTIME time;
    };
    // Rounding up has to carry: 59.7 seconds becomes the next minute and 86399.6 the next day. In
    // the last case day -1 at 23:59:59.6 moves forward to day 0, although the number itself is
    // close to -2.
    const Case cases[] = {
        {25569.0 + 0.4 * second, withWeekday(timeOf(1970, 1, 1), 4)},
        {25569.0 + 0.6 * second, withWeekday(timeOf(1970, 1, 1, 0, 0, 1), 4)},
        {25569.0 + 59.7 * second, withWeekday(timeOf(1970, 1, 1, 0, 1), 4)},
        {25569.0 + 86399.6 * second, withWeekday(timeOf(1970, 1, 2), 5)},
        {-1.0 - 86399.6 * second, withWeekday(timeOf(1899, 12, 30), 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        SYSTEMTIME time;
        ASSERT_EQ(VariantTimeToSystemTime(c.date, &time), TRUE);
        EXPECT_TRUE(sameTime(time, c.time));
    }
}

TEST(Dates, OutsideOleRangeFail)
{
    SYSTEMTIME time;
    // The third value lies within the last day, but its time rounds up to midnight of a day in the
    // year 10000. NaN fails every ordered comparison, so a check for too small or too large alone
    // would let it through.
    for (const DATE date : {-657435.0, 2958466.0, 2958465.99999999, std::nan("")})
        EXPECT_EQ(VariantTimeToSystemTime(date, &time), FALSE) << date;
    DATE date;
    // Fields out of range are refused and not carried over, so hour 24 does not become the next
    // day. 1900 is no leap year, as it divides by 100 but not by 400.
    for (const SYSTEMTIME& bad : {timeOf(99, 12, 31), timeOf(10000, 1, 1), timeOf(2000, 0, 1), timeOf(2000, 13, 1),
                                  timeOf(2000, 1, 0), timeOf(2001, 2, 29), timeOf(1900, 2, 29), timeOf(2000, 4, 31),
                                  timeOf(2000, 1, 1, 24), timeOf(2000, 1, 1, 0, 60), timeOf(2000, 1, 1, 0, 0, 60)})
        EXPECT_EQ(SystemTimeToVariantTime(&bad, &date), FALSE) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
}

TEST(Dates, IgnoreMillisecondsAndWeekday)
{
    SYSTEMTIME time = timeOf(1970, 1, 1, 6, 0, 0, 999);
    // January 1, 1970 was a Thursday, number 4, so this weekday is deliberately wrong. Neither it
    // nor the 999 milliseconds may change the result.
    time.wDayOfWeek = 1;
    DATE date = 0;
    ASSERT_EQ(SystemTimeToVariantTime(&time, &date), TRUE);
    EXPECT_EQ(date, 25569.25);
}

TEST(Dates, RoundTripAcrossTheRange)
{
    // The steps sample the whole range, with 363 days and 11 times of day for each, without
    // visiting every second.
    for (long long day = -657434; day <= 2958465; day += 9973) {
        for (long long second = 0; second < 86400; second += 7919) {
            // For negative days the fraction is subtracted, because its size counts forward from
            // midnight: day -1 at 21600 seconds is -1.25, not -0.75.
            const DATE date =
                day >= 0 ? double(day) + double(second) / 86400.0 : double(day) - double(second) / 86400.0;
            SYSTEMTIME time;
            ASSERT_EQ(VariantTimeToSystemTime(date, &time), TRUE) << date;
            EXPECT_EQ(time.wHour * 3600 + time.wMinute * 60 + time.wSecond, second) << date;
            DATE back = 0;
            ASSERT_EQ(SystemTimeToVariantTime(&time, &back), TRUE) << date;
            // This is an exact comparison, so SystemTimeToVariantTime has to arrive at the very
            // same double as the expression above. A calculation that rounds differently would
            // fail here.
            EXPECT_EQ(back, date);
            // The same day through FILETIME, which counts days from 1601 on its own.
            if (time.wYear >= 1601) {
                FILETIME file;
                ASSERT_EQ(SystemTimeToFileTime(&time, &file), TRUE);
                const ULONGLONG ticks = (ULONGLONG{file.dwHighDateTime} << 32) | file.dwLowDateTime;
                // A day has 864,000,000,000 ticks of 100 nanoseconds, and the integer division
                // drops the time of day. 1970-01-01 is day 134774 counted from 1601 and 25569 as a
                // DATE, so the two constants shift one count to the other.
                EXPECT_EQ(static_cast<long long>(ticks / 864'000'000'000ULL) - 134774 + 25569, day) << date;
            }
        }
    }
}

TEST(FileTime, CountsTicksSince1601)
{
    struct Case
    {
        SYSTEMTIME time;
        ULONGLONG ticks;
    };
    // The third case adds up as 145790 days * 864,000,000,000 ticks plus 45296.789 seconds *
    // 10,000,000. The weekdays must be right because the way back computes them and sameTime
    // compares them.
    const Case cases[] = {
        {withWeekday(timeOf(1601, 1, 1), 1), 0},
        {withWeekday(timeOf(1970, 1, 1), 4), 116444736000000000ULL},
        {withWeekday(timeOf(2000, 2, 29, 12, 34, 56, 789), 2), 125963012967890000ULL},
        {withWeekday(timeOf(30827, 12, 31, 23, 59, 59, 999), 5), 0x7FFF35F4F06C58F0ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        FILETIME file{};
        ASSERT_EQ(SystemTimeToFileTime(&c.time, &file), TRUE);
        EXPECT_EQ((ULONGLONG{file.dwHighDateTime} << 32) | file.dwLowDateTime, c.ticks);
        SYSTEMTIME time;
        ASSERT_EQ(FileTimeToSystemTime(&file, &time), TRUE);
        EXPECT_TRUE(sameTime(time, c.time));
    }
}

TEST(FileTime, RefusesInvalidTimes)
{
    // The low half comes first, so this sets the top bit of the 64-bit count, which
    // FileTimeToSystemTime refuses.
    FILETIME file{0, 0x80000000};
    SYSTEMTIME time;
    EXPECT_EQ(FileTimeToSystemTime(&file, &time), FALSE);
    // Milliseconds count towards a FILETIME, so 1000 is refused here, whereas
    // SystemTimeToVariantTime ignores that field. The year 1600 lies before the first tick.
    for (const SYSTEMTIME& bad : {timeOf(1600, 12, 31), timeOf(2000, 1, 1, 0, 0, 0, 1000), timeOf(2000, 2, 30)})
        EXPECT_EQ(SystemTimeToFileTime(&bad, &file), FALSE);
}

} // namespace
