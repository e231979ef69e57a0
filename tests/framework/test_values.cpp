// The script value: its layout, the shared text owner, and what each operation takes, moves and frees.

#include "values/kjsvariant.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// An interface that only counts; it lives on the stack and is never deleted through Release.
class CountingUnknown final : public IUnknown
{
public:
    // Answers for IID_IUnknown alone, so a conversion that asks this object for another interface
    // gets a null pointer and E_NOINTERFACE, and the count stays as it was.
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid != IID_IUnknown) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        *out = this;
        // The pointer handed out carries a reference of its own, as COM asks, so the receiver has
        // to release it.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++count; }
    ULONG Release() override { return --count; }
    // Starts at 1 for the test's own reference. A value that holds the object too makes it 2, and
    // the count has to be back at 1 once that value lets go.
    ULONG count = 1;
};

// Shared by both deleters below, so a test that reads it sets it to zero first.
int g_deleted = 0;
// Frees with free, so it suits storage that came from malloc; a BSTR goes to countingFreeBstr
// instead.
void countingDelete(void* storage)
{
    ++g_deleted;
    std::free(storage);
}
void countingFreeBstr(void* text)
{
    ++g_deleted;
    freeBstr(text);
}

// Reads up to the first zero unit, so a text with a zero inside comes out shortened; tests of such
// texts use SysStringLen. Null gives a null QString.
QString textOf(const OLECHAR* text) { return text ? QString::fromUtf16(text) : QString(); }
// Reads bstrVal without looking at the type, so the value has to hold a text.
QString textOf(const KJSVariant& v) { return textOf(v.variant().bstrVal); }

// Copies the bytes out with memcpy, which needs no alignment and no access to private members.
// This is how the layout test sees the owner's two pointers inside a KJSVariant. T has to be a
// plain type that may be copied byte by byte.
template <class T> T fieldAt(const void* object, std::size_t offset)
{
    T value;
    std::memcpy(&value, static_cast<const char*>(object) + offset, sizeof value);
    return value;
}

} // namespace

TEST(ValuesLayout, VariantThenSharedOwnerAsTheHostReadsThem)
{
    static_assert(sizeof(VARIANT) == 24 && offsetof(VARIANT, vt) == 0 && offsetof(VARIANT, llVal) == 8);
    // The 40 bytes are the VARIANT's 24 and two pointers of 8 each, at offsets 24 and 32. A
    // further member or a virtual function in KJSVariant would change the size and stop the build
    // here.
    static_assert(sizeof(KJSVariant) == 40);
    static_assert(offsetof(CallerContext, browserId) == 0 && offsetof(CallerContext, secondId) == 8);
    static_assert(offsetof(MemberArgs, count) == 0 && offsetof(MemberArgs, items) == 8);
    static_assert(offsetof(MemberParamDesc, attribute) == 4 && offsetof(MemberParamDesc, name) == 8 &&
                  offsetof(MemberParamDesc, reserved) == 16);

    // A text: the payload and the owner's pointer are the same BSTR, and a control block follows.
    const KJSVariant text = makeBstrVariant(u"abc", -1);
    EXPECT_EQ(fieldAt<VARTYPE>(&text, 0), VT_BSTR);
    EXPECT_EQ(fieldAt<void*>(&text, 8), fieldAt<void*>(&text, 24));
    EXPECT_EQ(fieldAt<void*>(&text, 24), text.holderStorage());
    EXPECT_NE(fieldAt<void*>(&text, 32), nullptr);

    // Any other standard value has an empty owner: two null pointers.
    const KJSVariant number = KJSVariant::fromInt(7);
    // The number sits at offset 8, right after the type and its padding, where a text keeps its
    // pointer.
    EXPECT_EQ(fieldAt<std::int32_t>(&number, 8), 7);
    EXPECT_EQ(fieldAt<void*>(&number, 24), nullptr);
    EXPECT_EQ(fieldAt<void*>(&number, 32), nullptr);

    // A list of values is contiguous, as the host walks it.
    KJSVariantList list{KJSVariant::fromInt(1), KJSVariant::fromInt(2)};
    EXPECT_EQ(reinterpret_cast<char*>(&list[1]) - reinterpret_cast<char*>(&list[0]), 40);
}

TEST(ValuesText, CopiesShareOneBufferFreedOnceWithTheLast)
{
    g_deleted = 0;
    // Held by pointer so that the test chooses when this value is destroyed. Together with the
    // clear() of second, both ways of giving up a share are covered.
    auto first = std::make_unique<KJSVariant>();
    BSTR text = SysAllocString(u"shared");
    first->variant().vt = VT_BSTR;
    first->variant().bstrVal = text;
    // The payload was set by hand above and the owner is attached to the same BSTR, with the
    // deleter that is to run when the last share goes.
    first->attachBstr(text, countingFreeBstr);

    KJSVariant second(*first);
    auto third = std::make_unique<KJSVariant>(second);
    EXPECT_EQ(second.variant().bstrVal, text);
    EXPECT_EQ(third->variant().bstrVal, text);
    // first, second and third share one owner, so the count is 3 although third was copied from
    // second and not from first.
    EXPECT_EQ(second.holderUseCount(), 3);

    first.reset();
    EXPECT_EQ(textOf(second), "shared");
    third.reset();
    // Two of the three shares are gone and the deleter has not run, so the buffer is still there
    // for second.
    EXPECT_EQ(g_deleted, 0);
    EXPECT_EQ(textOf(second), "shared");
    second.clear();
    EXPECT_EQ(g_deleted, 1);
    EXPECT_EQ(second.vt(), VT_EMPTY);
}

TEST(ValuesText, CopyOfATextWithoutOwnerGetsItsOwnBuffer)
{
    // A BSTR that the host placed in a value without an owner: a copy duplicates it.
    BSTR raw = SysAllocString(u"raw");
    KJSVariant placed;
    placed.variant().vt = VT_BSTR;
    placed.variant().bstrVal = raw;
    const KJSVariant copy(placed);
    // With no owner to share, the copy cannot tell how long raw will live, so it allocates a text
    // and an owner of its own.
    EXPECT_NE(copy.variant().bstrVal, raw);
    EXPECT_EQ(textOf(copy), "raw");
    EXPECT_EQ(copy.holderStorage(), copy.variant().bstrVal);
    // Emptied before raw is freed, so that placed does not reach its destructor naming a buffer
    // that is gone.
    placed.variant().vt = VT_EMPTY;
    SysFreeString(raw);
}

TEST(ValuesText, AssigningAPlainVariantDuplicatesTheText)
{
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(u"plain");

    // Two values share "old", so the assignment has to replace the owner of one without touching
    // the other: the use count falls from 2 to 1 and sharer still reads "old".
    KJSVariant sharer = makeBstrVariant(u"old", -1);
    KJSVariant value(sharer);
    value = source;
    EXPECT_NE(value.variant().bstrVal, source.bstrVal);
    EXPECT_EQ(textOf(value), "plain");
    EXPECT_EQ(value.holderStorage(), value.variant().bstrVal);
    // The value it shared before keeps its own text.
    EXPECT_EQ(textOf(sharer), "old");
    EXPECT_EQ(sharer.holderUseCount(), 1);

    // Frees the source's BSTR. The value still reads "plain" afterwards, which it could not do if
    // the assignment had kept the source's pointer.
    VariantClear(&source);
    EXPECT_EQ(textOf(value), "plain");
}

TEST(ValuesText, NullTextSurvivesCopiesAsANullPayload)
{
    // A null BSTR is a text without content and differs from an empty value: the type stays
    // VT_BSTR, and there is no storage for an owner to hold.
    const KJSVariant null = makeBstrVariant(nullptr, 0);
    EXPECT_EQ(null.vt(), VT_BSTR);
    EXPECT_EQ(null.variant().bstrVal, nullptr);
    EXPECT_EQ(null.holderStorage(), nullptr);

    KJSVariant copy(null);
    const KJSVariant copyOfCopy(copy);
    EXPECT_EQ(copyOfCopy.vt(), VT_BSTR);
    EXPECT_EQ(copyOfCopy.variant().bstrVal, nullptr);

    VARIANT out;
    VariantInit(&out);
    EXPECT_EQ(copy.copyToVariant(&out), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_EQ(out.bstrVal, nullptr);
    // Copying out hands the content over, so the value is left empty even when the text was null.
    EXPECT_EQ(copy.vt(), VT_EMPTY);
}

TEST(ValuesText, MadeFromALengthOrUpToTheTerminator)
{
    // Length -1 reads up to the first zero, so "ab\0cd" gives 2 units. Length 5 takes the zero
    // along, and unit 3, the one after it, is 'c'.
    const KJSVariant whole = makeBstrVariant(u"ab\0cd", -1);
    EXPECT_EQ(SysStringLen(whole.variant().bstrVal), 2u);
    const KJSVariant counted = makeBstrVariant(u"ab\0cd", 5);
    EXPECT_EQ(SysStringLen(counted.variant().bstrVal), 5u);
    EXPECT_EQ(counted.variant().bstrVal[3], u'c');

    KJSVariant set = KJSVariant::fromInt(1);
    // Replaces the number and takes 2 of the 3 units, "xy".
    set.setBstr(u"xyz", 2);
    EXPECT_EQ(textOf(set), "xy");
    // With a null text the length of 4 is not used for reading; the result is a null payload of
    // type VT_BSTR.
    set.setBstr(nullptr, 4);
    EXPECT_EQ(set.vt(), VT_BSTR);
    EXPECT_EQ(set.variant().bstrVal, nullptr);
}

TEST(ValuesMove, LeavesTheSourceEmptyWithoutOwner)
{
    KJSVariant source = makeBstrVariant(u"moved", -1);
    // Kept before the move, since the source's own pointer is zero afterwards. The target holding
    // this same address shows that the text was not copied.
    const OLECHAR* text = source.variant().bstrVal;
    KJSVariant target(std::move(source));
    EXPECT_EQ(target.variant().bstrVal, text);
    // NOLINTNEXTLINE(bugprone-use-after-move): the moved-from state is what is checked
    EXPECT_EQ(source.vt(), VT_EMPTY);
    // llVal covers the 8 payload bytes, so no part of the old pointer is left behind.
    EXPECT_EQ(source.variant().llVal, 0);
    EXPECT_EQ(source.holderStorage(), nullptr);
}

TEST(ValuesHostTypes, OwnedPayloadsGoWithTheLastCopy)
{
    for (VARTYPE type : {VARTYPE(0x8002), VARTYPE(0x8003), VARTYPE(0x800D), VARTYPE(0x800E)}) {
        g_deleted = 0;
        KJSVariant value;
        // The value takes the block together with the function that frees it. The block comes from
        // malloc because countingDelete ends in free.
        value.setHostValue(type, std::malloc(8), countingDelete);
        KJSVariant copy(value);
        EXPECT_EQ(copy.vt(), type);
        EXPECT_EQ(copy.variant().byref, value.variant().byref);
        // The copy still shares the block here, so the deleter must wait; clearing the copy then
        // runs it exactly once.
        value.clear();
        EXPECT_EQ(g_deleted, 0) << std::hex << type;
        copy.clear();
        EXPECT_EQ(g_deleted, 1) << std::hex << type;
        EXPECT_EQ(copy.vt(), VT_EMPTY);
    }
}

TEST(ValuesHostTypes, CarriedPayloadsAreZeroedAndNeverReleased)
{
    CountingUnknown host;
    for (VARTYPE type : {VARTYPE(0x8001), VARTYPE(0x8004), VARTYPE(0x8007), VARTYPE(0x800F)}) {
        KJSVariant value;
        value.variant().vt = type;
        // The payload points at an object that counts, so an AddRef on copying or a Release on
        // clearing would show in host.count.
        value.variant().punkVal = &host;
        const KJSVariant copy(value);
        EXPECT_EQ(copy.vt(), type);
        EXPECT_EQ(copy.variant().punkVal, &host);
        EXPECT_EQ(value.clear(), S_OK);
        EXPECT_EQ(value.vt(), VT_EMPTY);
        EXPECT_EQ(value.variant().llVal, 0);
        // Checked while copy is still alive. The check after the loop covers the destruction of
        // the copies as well.
        EXPECT_EQ(host.count, 1u) << std::hex << type;
    }
    EXPECT_EQ(host.count, 1u);
}

TEST(ValuesConversion, TextViewConvertsTheArgumentInPlace)
{
    KJSVariant number = KJSVariant::fromInt(42);
    // The number itself becomes a text: after the call its type is VT_BSTR and it reads "42", so a
    // caller that needs the number has to read it first.
    EXPECT_EQ(textOf(number.toBstr()), "42");
    EXPECT_EQ(number.vt(), VT_BSTR);
    EXPECT_EQ(textOf(number), "42");

    KJSVariant hostText;
    // The payload is a text already, so toBstr gives it back and the host's type stays, with no
    // change to VT_BSTR.
    hostText.setHostValue(hostvt::Text, SysAllocString(u"host"), freeBstr);
    EXPECT_EQ(textOf(hostText.toBstr()), "host");
    EXPECT_EQ(hostText.vt(), hostvt::Text);

    KJSVariant other;
    other.variant().vt = 0x8001;
    other.variant().llVal = 99;
    // A type with no text form gives null, and both type and payload stay as they were.
    EXPECT_EQ(other.toBstr(), nullptr);
    EXPECT_EQ(other.vt(), 0x8001);
    EXPECT_EQ(other.variant().llVal, 99);
    // 99 is not a real pointer, so the type is emptied before the value is destroyed.
    other.variant().vt = VT_EMPTY;

    CountingUnknown object;
    // fromUnknown adds a reference, so the count goes from 1 to 2. The conversion to text fails
    // and keeps the object, and clear() gives the reference back.
    KJSVariant unknown = KJSVariant::fromUnknown(&object);
    EXPECT_EQ(unknown.toBstr(), nullptr);
    EXPECT_EQ(unknown.vt(), VT_UNKNOWN);
    EXPECT_EQ(unknown.unknown(), &object);
    EXPECT_EQ(object.count, 2u);
    unknown.clear();
    EXPECT_EQ(object.count, 1u);
}

TEST(ValuesConversion, BooleanReadConvertsOrAnswersFalse)
{
    KJSVariant text = makeBstrVariant(u"abc", -1);
    const OLECHAR* before = text.variant().bstrVal;
    // "abc" cannot be read as a boolean: the answer is false, and the value keeps its type and the
    // same buffer.
    EXPECT_FALSE(text.toBool());
    EXPECT_EQ(text.vt(), VT_BSTR);
    EXPECT_EQ(text.variant().bstrVal, before);

    KJSVariant two = KJSVariant::fromInt(2);
    // A conversion that works changes the value too: 2 becomes VT_BOOL holding VARIANT_TRUE, which
    // is -1, and not 2.
    EXPECT_TRUE(two.toBool());
    EXPECT_EQ(two.vt(), VT_BOOL);
    EXPECT_EQ(two.variant().boolVal, VARIANT_TRUE);

    KJSVariant odd;
    odd.setBool(1); // any non-zero 16-bit value is true
    EXPECT_TRUE(odd.toBool());
    KJSVariant zero = KJSVariant::fromDouble(0.0);
    EXPECT_FALSE(zero.toBool());
}

TEST(ValuesConversion, FailedChangeLeavesTheValueAsItWas)
{
    KJSVariant text = makeBstrVariant(u"abc", -1);
    const OLECHAR* before = text.variant().bstrVal;
    // "abc" is no number. The old text may be dropped only after the conversion has worked, which
    // the unchanged pointer shows.
    EXPECT_TRUE(FAILED(text.changeType(VT_I4)));
    EXPECT_EQ(text.vt(), VT_BSTR);
    EXPECT_EQ(text.variant().bstrVal, before);

    KJSVariant digits = makeBstrVariant(u"12", -1);
    EXPECT_EQ(digits.changeType(VT_I4), S_OK);
    EXPECT_EQ(digits.vt(), VT_I4);
    EXPECT_EQ(digits.variant().lVal, 12);
    // The number has no storage to own, so the owner of "12" has to go together with the text.
    EXPECT_EQ(digits.holderStorage(), nullptr);

    // A converted text is adopted by an owner of its own.
    KJSVariant number = KJSVariant::fromDouble(1.5);
    EXPECT_EQ(number.changeType(VT_BSTR), S_OK);
    EXPECT_EQ(number.holderStorage(), number.variant().bstrVal);
}

TEST(ValuesAttach, TakesTextWithoutACopy)
{
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = SysAllocString(u"adopted");
    const BSTR text = source.bstrVal;

    // The value holds a text already, so attach also has to let go of "before".
    KJSVariant value = makeBstrVariant(u"before", -1);
    EXPECT_EQ(value.attach(source), S_OK);
    EXPECT_EQ(source.vt, VT_EMPTY);
    EXPECT_EQ(value.variant().bstrVal, text);
    EXPECT_EQ(value.holderStorage(), text);
    // Freed once, by the value (the sanitizer build sees a double or missing free).
}

TEST(ValuesAttach, MovesAnInterfaceWithItsReference)
{
    CountingUnknown object;
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UNKNOWN;
    source.punkVal = &object;
    // The count is 2 now, one for the test and one for source. attach takes over the source's
    // reference without adding another, so it stays 2 inside the block and falls to 1 when value
    // is destroyed.
    object.AddRef(); // the source's reference

    {
        KJSVariant value;
        EXPECT_EQ(value.attach(source), S_OK);
        EXPECT_EQ(source.vt, VT_EMPTY);
        EXPECT_EQ(value.unknown(), &object);
        EXPECT_EQ(object.count, 2u);
    }
    EXPECT_EQ(object.count, 1u);

    // An array moves too: the sanitizer build would see a copy leak or a double destroy.
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_VARIANT;
    array.parray = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    SAFEARRAY* const descriptor = array.parray;
    KJSVariant holder;
    EXPECT_EQ(holder.attach(array), S_OK);
    // The same descriptor address means that the array was handed over and its two elements were
    // not copied.
    EXPECT_EQ(holder.variant().parray, descriptor);
    EXPECT_EQ(array.vt, VT_EMPTY);
}

TEST(ValuesCopyOut, ReceiverOwnsWhatItGets)
{
    // A shared text: the receiver gets its own copy, the other sharers keep theirs.
    KJSVariant first = makeBstrVariant(u"mine", -1);
    KJSVariant second(first);
    VARIANT out;
    VariantInit(&out);
    // The buffer belongs to first as well, so it cannot be given away. The receiver gets a
    // duplicate that it may free with VariantClear, and first is left as the one sharer.
    EXPECT_EQ(second.copyToVariant(&out), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, first.variant().bstrVal);
    EXPECT_EQ(textOf(out.bstrVal), "mine");
    EXPECT_EQ(second.vt(), VT_EMPTY);
    EXPECT_EQ(first.holderUseCount(), 1);
    VariantClear(&out);
    EXPECT_EQ(textOf(first), "mine");

    // An interface moves with its reference; the receiver releases it.
    CountingUnknown object;
    KJSVariant unknown = KJSVariant::fromUnknown(&object);
    out.vt = VT_I4; // whatever the receiver held is cleared first
    EXPECT_EQ(unknown.copyToVariant(&out), S_OK);
    EXPECT_EQ(out.punkVal, &object);
    // Still 2, one for the test and one that passed from unknown to out, so the receiver's
    // VariantClear brings it to 1.
    EXPECT_EQ(object.count, 2u);
    EXPECT_EQ(unknown.vt(), VT_EMPTY);
    VariantClear(&out);
    EXPECT_EQ(object.count, 1u);
}

TEST(ValuesCopyOut, SizedBlockIsCopiedToItsComputedSize)
{
    // The size is 4 + n * (6 + 2 * m), with n at offset 0 and m at offset 8. For n = 2 and m = 3
    // that is 4 + 2 * 12 = 28, and for 1 and 1 it is 12. An n of zero or less leaves the 4 bytes
    // of n itself.
    const struct
    {
        std::int32_t n;
        std::int32_t m;
        std::size_t size;
    } cases[] = {{2, 3, 4 + 2 * (6 + 2 * 3)}, {1, 1, 12}, {0, 5, 4}, {-3, 5, 4}};
    for (const auto& c : cases) {
        // The block is exactly as large as its fields say, so reading past it shows in the sanitizer build.
        auto* block = static_cast<unsigned char*>(std::malloc(c.size));
        // Gives the bytes different non-zero values, so one that was left out or shifted in the
        // copy fails the memcmp. n and m are then written over their places.
        for (std::size_t i = 0; i < c.size; ++i)
            block[i] = static_cast<unsigned char>(i + 1);
        std::memcpy(block, &c.n, 4);
        // A block of 4 bytes has no room for m at offset 8. The copy therefore has to look at n
        // before it reads m.
        if (c.size >= 12)
            std::memcpy(block + 8, &c.m, 4);

        KJSVariant value;
        // Set without an owner: the block stays the host's, and the copy for the receiver is a new
        // one.
        value.variant().vt = hostvt::SizedBlock;
        value.variant().byref = block;
        VARIANT out;
        VariantInit(&out);
        EXPECT_EQ(value.copyToVariant(&out), S_OK);
        EXPECT_EQ(out.vt, hostvt::SizedBlock);
        ASSERT_NE(out.byref, nullptr);
        EXPECT_NE(out.byref, block);
        EXPECT_EQ(std::memcmp(out.byref, block, c.size), 0) << c.n;
        EXPECT_EQ(value.vt(), VT_EMPTY);
        // The receiver's copy is released with free, so it has to come from malloc.
        std::free(out.byref);
        std::free(block); // the host's own block; the value never frees it
    }
}
