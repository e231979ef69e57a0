// VariantChangeType(Ex): each case converts into another VARIANT, into itself, and with a non-English LCID.

#include "ole_support.h"

#include <cmath>
#include <limits>
#include <vector>

namespace {

// German writes a decimal comma and groups with periods, so a conversion that followed the locale
// would read or write a text like 1.5 differently.
constexpr LCID kGerman = 0x0407;

// An empty VARIANT. It serves as the source in the tests of empty input and fills the expected
// column of rows that fail, where check does not read it.
const Value kNothing;

// One row of a table: convert source to type with flags, and expect result. Rows copy their
// Values, so each owns its own text or object reference.
struct Conversion
{
    Value source;
    VARTYPE type;
    HRESULT result;
    Value expected; // when result succeeds
    USHORT flags = 0;
};

// Runs each row through three calls that must agree on the HRESULT: into a target that already
// holds a text, with a German locale into an empty target, and with source and target the same
// VARIANT.
void check(const std::vector<Conversion>& conversions)
{
    for (const Conversion& c : conversions) {
        // All rows share the same EXPECT lines, so the trace is what names the row that failed.
        SCOPED_TRACE(describe(c.source.v) + " to vt " + std::to_string(c.type));
        // A failure leaves the target as it was, down to the text it holds.
        Value target = text(u"untouched");
        // Kept to compare addresses after a failure: an equal text in a new allocation would not
        // pass as untouched.
        const BSTR before = target.v.bstrVal;
        EXPECT_EQ(VariantChangeType(&target.v, &c.source.v, c.flags, c.type), c.result);
        if (SUCCEEDED(c.result)) {
            EXPECT_TRUE(holds(target.v, c.expected.v));
        } else {
            EXPECT_EQ(target.v.vt, VT_BSTR);
            EXPECT_EQ(target.v.bstrVal, before);
        }
        // The locale never changes the result.
        Value localized;
        EXPECT_EQ(VariantChangeTypeEx(&localized.v, &c.source.v, kGerman, c.flags, c.type), c.result);
        // This target began empty, so after a failure it must still be empty, hence kNothing.
        EXPECT_TRUE(holds(localized.v, SUCCEEDED(c.result) ? c.expected.v : kNothing.v));
        // In place, the source becomes the result, or stays as it was.
        Value inPlace = c.source;
        // The source is about to be overwritten, so the conversion must have read all it needs
        // before it clears the target. Working on a copy keeps the row intact for the comparison
        // below.
        EXPECT_EQ(VariantChangeType(&inPlace.v, &inPlace.v, c.flags, c.type), c.result);
        EXPECT_TRUE(holds(inPlace.v, SUCCEEDED(c.result) ? c.expected.v : c.source.v));
    }
}

// A tie goes to the even neighbour and anything past the tie to the nearer one, whatever the
// source type.
TEST(ChangeType, RoundsHalfToEven)
{
    // Currency 25000 is 2.5 and gives 2, while -25001 is -2.5001 and gives -3. The text
    // 2.50000000000000000001 must be rounded from its digits: as a double it would be exactly 2.5
    // and give 2. Into currency the tie lies at the fifth decimal: 0.00015 is 1.5 units and
    // 0.00025 is 2.5 units, and both give 2. -0.5 fits an unsigned type because it rounds to 0
    // first.
    check({
        {r8(2.5), VT_I4, S_OK, i4(2)},
        {r8(3.5), VT_I4, S_OK, i4(4)},
        {r8(-2.5), VT_I4, S_OK, i4(-2)},
        {r8(-3.5), VT_I4, S_OK, i4(-4)},
        {r8(0.5), VT_I4, S_OK, i4(0)},
        {r8(-0.5), VT_UI4, S_OK, ui4(0)},
        {r8(1.5), VT_I2, S_OK, i2(2)},
        {r8(2.4999999), VT_I1, S_OK, i1(2)},
        {r8(2.5000001), VT_UI1, S_OK, ui1(3)},
        {r4(4.5f), VT_I8, S_OK, i8(4)},
        {r8(-7.5), VT_INT, S_OK, integer(-8)},
        {date(2.5), VT_I4, S_OK, i4(2)},
        {cy(25000), VT_I4, S_OK, i4(2)},
        {cy(35000), VT_I4, S_OK, i4(4)},
        {cy(-25001), VT_I4, S_OK, i4(-3)},
        {decimal(false, 1, 25), VT_I4, S_OK, i4(2)},
        {decimal(true, 1, 35), VT_I4, S_OK, i4(-4)},
        {text(u"2.5"), VT_I4, S_OK, i4(2)},
        {text(u"3.5"), VT_UI2, S_OK, ui2(4)},
        {text(u"2.50000000000000000001"), VT_I4, S_OK, i4(3)},
        {r8(1.23456), VT_CY, S_OK, cy(12346)},
        {text(u"0.00015"), VT_CY, S_OK, cy(2)},
        {text(u"0.00025"), VT_CY, S_OK, cy(2)},
    });
}

// The range is checked after rounding, so a value slightly outside a type's limits may still fit,
// and one whose whole part fits may not.
TEST(ChangeType, OverflowFails)
{
    // For VT_I2, 32767.5 rounds to 32768 and fails, yet -32768.5 rounds to -32768 and fits.
    // Currency holds 64 bits of ten-thousandths: 922337203685478 * 10000 exceeds
    // 9223372036854775807, and one less fits. Dates run from day -657434 to day 2958465. The
    // largest decimal is 2^96 - 1, the 29-digit text ending in 335. NaN also counts as overflow,
    // not as a type mismatch.
    check({
        {i4(70000), VT_I2, DISP_E_OVERFLOW, kNothing},
        {i4(-1), VT_UI4, DISP_E_OVERFLOW, kNothing},
        {i4(256), VT_UI1, DISP_E_OVERFLOW, kNothing},
        {i4(-129), VT_I1, DISP_E_OVERFLOW, kNothing},
        {i2(128), VT_I1, DISP_E_OVERFLOW, kNothing},
        {i2(-1), VT_UI2, DISP_E_OVERFLOW, kNothing},
        {ui2(65535), VT_I2, DISP_E_OVERFLOW, kNothing},
        {ui4(0x80000000), VT_I4, DISP_E_OVERFLOW, kNothing},
        {ui4(0x80000000), VT_INT, DISP_E_OVERFLOW, kNothing},
        {i8(0x100000000LL), VT_UINT, DISP_E_OVERFLOW, kNothing},
        {ui8(0x8000000000000000ULL), VT_I8, DISP_E_OVERFLOW, kNothing},
        {i8(-1), VT_UI8, DISP_E_OVERFLOW, kNothing},
        {r8(32767.5), VT_I2, DISP_E_OVERFLOW, kNothing},
        {r8(32766.5), VT_I2, S_OK, i2(32766)},
        {r8(-32768.5), VT_I2, S_OK, i2(-32768)},
        {r8(-32769.5), VT_I2, DISP_E_OVERFLOW, kNothing},
        {r8(2147483647.5), VT_I4, DISP_E_OVERFLOW, kNothing},
        {r8(9223372036854775808.0), VT_I8, DISP_E_OVERFLOW, kNothing},
        {r8(1e20), VT_UI8, DISP_E_OVERFLOW, kNothing},
        {r8(std::nan("")), VT_I4, DISP_E_OVERFLOW, kNothing},
        {r8(1e39), VT_R4, DISP_E_OVERFLOW, kNothing},
        {r8(-1e39), VT_R4, DISP_E_OVERFLOW, kNothing},
        {r8(1e16), VT_CY, DISP_E_OVERFLOW, kNothing},
        {i8(922337203685478LL), VT_CY, DISP_E_OVERFLOW, kNothing},
        {i8(922337203685477LL), VT_CY, S_OK, cy(9223372036854770000LL)},
        {cy(std::numeric_limits<LONGLONG>::min()), VT_I8, S_OK, i8(-922337203685478LL)},
        {r8(3e6), VT_DATE, DISP_E_OVERFLOW, kNothing},
        {i4(-657435), VT_DATE, DISP_E_OVERFLOW, kNothing},
        {i4(-657434), VT_DATE, S_OK, date(-657434.0)},
        {i4(2958465), VT_DATE, S_OK, date(2958465.0)},
        {r8(1e30), VT_DECIMAL, DISP_E_OVERFLOW, kNothing},
        {text(u"79228162514264337593543950336"), VT_DECIMAL, DISP_E_OVERFLOW, kNothing},
        {text(u"79228162514264337593543950335"), VT_DECIMAL, S_OK, decimal(false, 0, ~0ULL, ~0U)},
        {text(u"2147483648"), VT_I4, DISP_E_OVERFLOW, kNothing},
        {text(u"-2147483649"), VT_I4, DISP_E_OVERFLOW, kNothing},
        {text(u"-2147483648"), VT_I4, S_OK, i4(std::numeric_limits<LONG>::min())},
        {text(u"1e400"), VT_R8, DISP_E_OVERFLOW, kNothing},
        {text(u"1e400"), VT_I4, DISP_E_OVERFLOW, kNothing},
    });
}

// Accepts surrounding white space, a sign, commas in the whole part, a fraction, an exponent, and
// &H or &O for hexadecimal and octal, under either locale.
TEST(ChangeType, ParsesNumbersInEnglish)
{
    // Commas are skipped without checking group sizes, so 1,00 is 100. Too small a number becomes
    // 0 where too large a one fails: 1e-400 gives 0.0, and 1e-30 as a decimal gives 0 at the
    // largest scale, 28. Hexadecimal digits are a bit pattern of the target's width: &HFFFF is -1
    // as VT_I2 but 65535 as VT_I4, and &H10000 needs a 17th bit, so it overflows VT_I2.
    check({
        {text(u" 42 "), VT_I4, S_OK, i4(42)},
        {text(u"\t-17\n"), VT_I4, S_OK, i4(-17)},
        {text(u"+5"), VT_I4, S_OK, i4(5)},
        {text(u"007"), VT_I4, S_OK, i4(7)},
        {text(u"1,234"), VT_I4, S_OK, i4(1234)},
        {text(u"1,234,567.4"), VT_I4, S_OK, i4(1234567)},
        {text(u"1,00"), VT_I4, S_OK, i4(100)},
        {text(u"1e3"), VT_I4, S_OK, i4(1000)},
        {text(u"1.5E1"), VT_I4, S_OK, i4(15)},
        {text(u"-2.5e-1"), VT_I4, S_OK, i4(0)},
        {text(u".5"), VT_R8, S_OK, r8(0.5)},
        {text(u"5."), VT_I4, S_OK, i4(5)},
        {text(u"0.1"), VT_R8, S_OK, r8(0.1)},
        {text(u"  -1.5e-3 "), VT_R8, S_OK, r8(-0.0015)},
        {text(u"123456789012345678901234567890"), VT_R8, S_OK, r8(1.2345678901234568e29)},
        {text(u"1e-400"), VT_R8, S_OK, r8(0.0)},
        {text(u"1.5"), VT_R4, S_OK, r4(1.5f)},
        {text(u"1.5"), VT_CY, S_OK, cy(15000)},
        {text(u"-0.00005"), VT_CY, S_OK, cy(0)},
        {text(u"1.5"), VT_DECIMAL, S_OK, decimal(false, 1, 15)},
        {text(u"-0.001"), VT_DECIMAL, S_OK, decimal(true, 3, 1)},
        {text(u"1e-30"), VT_DECIMAL, S_OK, decimal(false, 28, 0)},
        {text(u"&H1F"), VT_I4, S_OK, i4(31)},
        {text(u"&h1f"), VT_UI1, S_OK, ui1(31)},
        {text(u"&O17"), VT_I4, S_OK, i4(15)},
        {text(u" &HFFFFFFFF "), VT_I4, S_OK, i4(-1)},
        {text(u"&HFFFF"), VT_I2, S_OK, i2(-1)},
        {text(u"&HFFFF"), VT_I4, S_OK, i4(65535)},
        {text(u"&HFFFFFFFFFFFFFFFF"), VT_UI8, S_OK, ui8(~0ULL)},
        {text(u"&H10000"), VT_I2, DISP_E_OVERFLOW, kNothing},
        {text(u"&H10000000000000000"), VT_I8, DISP_E_OVERFLOW, kNothing},
        {text(u"&H1F"), VT_R8, S_OK, r8(31.0)},
        // OLE reads the text up to its first NUL.
        {text(std::u16string_view(u"12\0x", 4)), VT_I4, S_OK, i4(12)},
    });
    // Crosses 18 texts with five target types, 90 rows in all, since a malformed text must be a
    // type mismatch whatever number is wanted. Among them are a sign parted from its digits, a
    // sign before &H, a leading comma, an exponent without digits and a second decimal point.
    std::vector<Conversion> notNumbers;
    for (const std::u16string_view bad : {u"abc", u"", u"   ", u"1 2", u"&H", u"&HG", u"&O8", u"1e", u"1e+", u".", u"-",
                                          u",5", u"12abc", u"--1", u"1.2.3", u"- 1", u"-&H1", u"1,5.5.5"})
        for (const VARTYPE type : {VT_I4, VT_R8, VT_CY, VT_DECIMAL, VT_UI1})
            notNumbers.push_back({text(bad), type, DISP_E_TYPEMISMATCH, kNothing});
    check(notNumbers);
}

// A text is a boolean if it is one of the two words, in any letter case and optionally between #
// signs, or if it parses as a number.
TEST(ChangeType, ReadsBooleanTexts)
{
    // Any number but zero is true, without rounding to an integer first. The words count only
    // towards VT_BOOL: True does not convert to VT_I4.
    check({
        {text(u"True"), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {text(u"true"), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {text(u"TRUE"), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {text(u"False"), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {text(u"fAlSe"), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {text(u"#TRUE#"), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {text(u"#FALSE#"), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {text(u"0"), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {text(u" 0.0 "), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {text(u"-1"), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {text(u"2.5"), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {text(u"&H10"), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {text(u"yes"), VT_BOOL, DISP_E_TYPEMISMATCH, kNothing},
        {text(u"truth"), VT_BOOL, DISP_E_TYPEMISMATCH, kNothing},
        {text(u""), VT_BOOL, DISP_E_TYPEMISMATCH, kNothing},
        {text(u"True"), VT_I4, DISP_E_TYPEMISMATCH, kNothing},
    });
}

// Without a flag a boolean is written as its number, -1 or 0.
TEST(ChangeType, WritesBooleansAsNumbersUnlessAskedForWords)
{
    // VARIANT_LOCALBOOL gives the English words too, and check repeats these rows with the German
    // locale, where they must stay the same. The flags concern boolean sources only, so i4(1) is
    // still written as 1.
    check({
        {boolean(VARIANT_TRUE), VT_BSTR, S_OK, text(u"-1")},
        {boolean(VARIANT_FALSE), VT_BSTR, S_OK, text(u"0")},
        {boolean(VARIANT_TRUE), VT_BSTR, S_OK, text(u"True"), VARIANT_ALPHABOOL},
        {boolean(VARIANT_FALSE), VT_BSTR, S_OK, text(u"False"), VARIANT_ALPHABOOL},
        {boolean(VARIANT_TRUE), VT_BSTR, S_OK, text(u"True"), VARIANT_LOCALBOOL},
        {boolean(VARIANT_FALSE), VT_BSTR, S_OK, text(u"False"), VARIANT_LOCALBOOL},
        {i4(1), VT_BSTR, S_OK, text(u"1"), VARIANT_ALPHABOOL},
    });
}

// VARIANT_TRUE has all 16 bits set, which read as a signed number is -1.
TEST(ChangeType, TrueIsMinusOne)
{
    // Unsigned targets get all their bits set instead of an overflow, unlike i2(-1) to VT_UI2,
    // which OverflowFails expects to fail. In the other direction any nonzero value becomes
    // VARIANT_TRUE itself, so 5 turns into -1. The test for zero precedes any rounding: currency
    // 1, which is 0.0001, is true, while -0.0 is false despite its sign bit.
    check({
        {boolean(VARIANT_TRUE), VT_I4, S_OK, i4(-1)},
        {boolean(VARIANT_TRUE), VT_I2, S_OK, i2(-1)},
        {boolean(VARIANT_TRUE), VT_I1, S_OK, i1(-1)},
        {boolean(VARIANT_TRUE), VT_R8, S_OK, r8(-1.0)},
        {boolean(VARIANT_TRUE), VT_CY, S_OK, cy(-10000)},
        {boolean(VARIANT_TRUE), VT_DATE, S_OK, date(-1.0)},
        {boolean(VARIANT_TRUE), VT_DECIMAL, S_OK, decimal(true, 0, 1)},
        {boolean(VARIANT_FALSE), VT_I4, S_OK, i4(0)},
        // OLE copies the bits into unsigned types.
        {boolean(VARIANT_TRUE), VT_UI1, S_OK, ui1(255)},
        {boolean(VARIANT_TRUE), VT_UI2, S_OK, ui2(65535)},
        {boolean(VARIANT_TRUE), VT_UI4, S_OK, ui4(0xFFFFFFFF)},
        {boolean(VARIANT_TRUE), VT_UI8, S_OK, ui8(~0ULL)},
        {i4(5), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {i4(0), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {ui8(1), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {r8(0.1), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {r8(-0.0), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {cy(1), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
        {decimal(false, 2, 0), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {date(0.0), VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {date(0.5), VT_BOOL, S_OK, boolean(VARIANT_TRUE)},
    });
}

// A double is written with at most 15 significant digits and a float with at most 7; integers,
// currency and decimals are written exactly, without an exponent.
TEST(ChangeType, WritesNumbersAsText)
{
    // An exponent appears once the whole part needs more digits than that: 123456789012345 has 15
    // and stays plain, while 1e15 has 16 and becomes 1E+15. The exponent has a sign and at least
    // two digits. Trailing zeros of a fraction go, so decimal 150 with scale 2 is 1.5, and
    // negative zero loses its sign.
    check({
        {i4(42), VT_BSTR, S_OK, text(u"42")},
        {i4(-7), VT_BSTR, S_OK, text(u"-7")},
        {i1(-128), VT_BSTR, S_OK, text(u"-128")},
        {ui1(255), VT_BSTR, S_OK, text(u"255")},
        {i2(-32768), VT_BSTR, S_OK, text(u"-32768")},
        {integer(5), VT_BSTR, S_OK, text(u"5")},
        {uinteger(4000000000U), VT_BSTR, S_OK, text(u"4000000000")},
        {ui8(~0ULL), VT_BSTR, S_OK, text(u"18446744073709551615")},
        {i8(std::numeric_limits<LONGLONG>::min()), VT_BSTR, S_OK, text(u"-9223372036854775808")},
        {r8(1.5), VT_BSTR, S_OK, text(u"1.5")},
        {r8(0.1), VT_BSTR, S_OK, text(u"0.1")},
        {r8(100.0), VT_BSTR, S_OK, text(u"100")},
        {r8(-0.0), VT_BSTR, S_OK, text(u"0")},
        {r8(1e20), VT_BSTR, S_OK, text(u"1E+20")},
        {r8(1e-5), VT_BSTR, S_OK, text(u"1E-05")},
        {r8(1e15), VT_BSTR, S_OK, text(u"1E+15")},
        {r8(123456789012345.0), VT_BSTR, S_OK, text(u"123456789012345")},
        {r8(123456789012345678.0), VT_BSTR, S_OK, text(u"1.23456789012346E+17")},
        {r8(1.0 / 3), VT_BSTR, S_OK, text(u"0.333333333333333")},
        {r4(0.1f), VT_BSTR, S_OK, text(u"0.1")},
        {r4(1234567.0f), VT_BSTR, S_OK, text(u"1234567")},
        {r4(12345678.0f), VT_BSTR, S_OK, text(u"1.234568E+07")},
        {cy(12345), VT_BSTR, S_OK, text(u"1.2345")},
        {cy(15000), VT_BSTR, S_OK, text(u"1.5")},
        {cy(-10000), VT_BSTR, S_OK, text(u"-1")},
        {cy(5), VT_BSTR, S_OK, text(u"0.0005")},
        {decimal(false, 2, 150), VT_BSTR, S_OK, text(u"1.5")},
        {decimal(true, 3, 1), VT_BSTR, S_OK, text(u"-0.001")},
        {decimal(false, 28, 1), VT_BSTR, S_OK, text(u"0.0000000000000000000000000001")},
        {decimal(false, 0, ~0ULL, ~0U), VT_BSTR, S_OK, text(u"79228162514264337593543950335")},
    });
}

// Covers widening, narrowing that fits, and the moves between binary and decimal types.
TEST(ChangeType, BetweenNumbers)
{
    // A float widened to double keeps its binary value, so 0.1f must equal double{0.1f}, not 0.1.
    // On the way to a decimal it goes by its short decimal digits, which give exactly 0.1, and a
    // third keeps 15 digits. Currency keeps its scale of 4, so 1.5 arrives as 15000 with scale 4,
    // not 15 with scale 1. 1e20 needs the high word: it is 5 * 2^64 + 0x6BC75E2D63100000. A scale
    // of 29 is past the limit of 28, so that source is invalid.
    check({
        {i1(-5), VT_I8, S_OK, i8(-5)},
        {ui4(0xFFFFFFFF), VT_I8, S_OK, i8(4294967295LL)},
        {integer(-1), VT_I4, S_OK, i4(-1)},
        {uinteger(5), VT_UI1, S_OK, ui1(5)},
        {ui8(~0ULL), VT_R8, S_OK, r8(18446744073709551615.0)},
        {i8(std::numeric_limits<LONGLONG>::min()), VT_R4, S_OK, r4(-9223372036854775808.0f)},
        {r8(0.1), VT_R4, S_OK, r4(0.1f)},
        {r4(0.1f), VT_R8, S_OK, r8(double{0.1f})},
        {cy(15000), VT_R8, S_OK, r8(1.5)},
        {cy(15000), VT_DECIMAL, S_OK, decimal(false, 4, 15000)},
        {decimal(false, 2, 150), VT_R8, S_OK, r8(1.5)},
        {decimal(false, 2, 150), VT_CY, S_OK, cy(15000)},
        {decimal(true, 0, 7), VT_UI1, DISP_E_OVERFLOW, kNothing},
        {r8(0.1), VT_DECIMAL, S_OK, decimal(false, 1, 1)},
        {r4(0.1f), VT_DECIMAL, S_OK, decimal(false, 1, 1)},
        {r8(1.0 / 3), VT_DECIMAL, S_OK, decimal(false, 15, 333333333333333ULL)},
        {r8(-2.5), VT_DECIMAL, S_OK, decimal(true, 1, 25)},
        {r8(1e20), VT_DECIMAL, S_OK, decimal(false, 0, 0x6BC75E2D63100000ULL, 5)},
        {i4(-3), VT_DECIMAL, S_OK, decimal(true, 0, 3)},
        {decimal(false, 29, 1), VT_I4, E_INVALIDARG, kNothing},
        {Value::of(VT_DECIMAL,
                   [](VARIANT& v) {
                       // The fields are reserved, scale, sign, Hi32 and Lo64. The sign byte of 1
                       // is neither 0 nor DECIMAL_NEG, which makes the source invalid. Value::of
                       // restores vt, which this assignment overwrites.
                       v.decVal = DECIMAL{0, 0, 1, 0, 5};
                   }),
         VT_R8, E_INVALIDARG, kNothing},
    });
}

// The whole part of a date picks the day and the size of its fraction the time, also before day 0:
// -1.25 is 6 AM on 29 December 1899, one day before day 0.
TEST(ChangeType, DatesAndTextInEnglishForm)
{
    // Midnight is left out when there is a day to show, and day 0 itself is written as a time
    // alone. Likewise a text with only a time is read as day 0. 3.34 is day 3, 2 January 1900,
    // plus 0.34 * 86400 = 29376 seconds, which is 8:09:36. A date out of range fails with
    // E_INVALIDARG here, not with the overflow code that converting a number to a date gives.
    check({
        {date(25569.0), VT_BSTR, S_OK, text(u"1/1/1970")},
        {date(0.0), VT_BSTR, S_OK, text(u"12:00:00 AM")},
        {date(0.75), VT_BSTR, S_OK, text(u"6:00:00 PM")},
        {date(25569.5), VT_BSTR, S_OK, text(u"1/1/1970 12:00:00 PM")},
        {date(-1.25), VT_BSTR, S_OK, text(u"12/29/1899 6:00:00 AM")},
        {date(3.34), VT_BSTR, S_OK, text(u"1/2/1900 8:09:36 AM")},
        {date(36526.0 + 1.0 / 86400), VT_BSTR, S_OK, text(u"1/1/2000 12:00:01 AM")},
        {date(-657434.0), VT_BSTR, S_OK, text(u"1/1/100")},
        {date(2958465.0), VT_BSTR, S_OK, text(u"12/31/9999")},
        {date(1e7), VT_BSTR, E_INVALIDARG, kNothing},
        {text(u"1/1/1970"), VT_DATE, S_OK, date(25569.0)},
        {text(u"1970-01-01"), VT_DATE, S_OK, date(25569.0)},
        {text(u"1970-01-01T12:00:00"), VT_DATE, S_OK, date(25569.5)},
        {text(u"1970-01-01 18:00"), VT_DATE, S_OK, date(25569.75)},
        {text(u"1/1/1970 12:00:00 PM"), VT_DATE, S_OK, date(25569.5)},
        {text(u"12/29/1899 6:00:00 AM"), VT_DATE, S_OK, date(-1.25)},
        {text(u"6:00 PM"), VT_DATE, S_OK, date(0.75)},
        {text(u"6:00pm"), VT_DATE, S_OK, date(0.75)},
        {text(u" 12:00:00 AM "), VT_DATE, S_OK, date(0.0)},
        {text(u"12/31/9999 11:59:59 PM"), VT_DATE, S_OK, date(2958465.0 + 86399 / 86400.0)},
        {text(u"1/1/100"), VT_DATE, S_OK, date(-657434.0)},
    });
    // Slashed dates are month first, so 13/1/2000 has no valid month. Two-digit years, single
    // digits in the dashed form or in the minutes, an hour without minutes and a T without a time
    // are refused as well. So is 25569: a text holding a day number is not a date, although the
    // number itself converts to one.
    std::vector<Conversion> notDates;
    for (const std::u16string_view bad :
         {u"13/1/2000", u"2/30/2000", u"hello", u"25569", u"1/1/99", u"1/1/1970 25:00", u"13:00 PM", u"0:30 AM",
          u"1970-1-1", u"1970-01-01X", u"6:0", u"", u"1/1/1970 6", u"1970-01-01T", u"6:00 XM"})
        notDates.push_back({text(bad), VT_DATE, DISP_E_TYPEMISMATCH, kNothing});
    check(notDates);
}

// Between a date and a number the day count is passed on as it is, so -1.25 becomes -1 by ordinary
// rounding, with no regard to the time of day.
TEST(ChangeType, DatesAsNumbers)
{
    // The lower limit applies to the whole part: -657434.99 is still on the first valid day, while
    // -657435.0 is the day before it.
    check({
        {date(25569.5), VT_R8, S_OK, r8(25569.5)},
        {r8(25569.5), VT_DATE, S_OK, date(25569.5)},
        {i4(2), VT_DATE, S_OK, date(2.0)},
        {date(-1.25), VT_I4, S_OK, i4(-1)},
        {date(1.5), VT_CY, S_OK, cy(15000)},
        {ui8(3000000), VT_DATE, DISP_E_OVERFLOW, kNothing},
        {r8(-657434.99), VT_DATE, S_OK, date(-657434.99)},
        {r8(-657435.0), VT_DATE, DISP_E_OVERFLOW, kNothing},
    });
}

// An empty source acts as the zero of the wanted type, or as an empty text; a null one converts to
// VT_NULL and to no other type tried here, not even VT_EMPTY.
TEST(ChangeType, EmptyIsZeroAndNullIsNothing)
{
    // Converting to VT_EMPTY or VT_NULL discards the value, so a number or a text is accepted
    // there. Empty gives no object and no error code, though.
    check({
        {kNothing, VT_I4, S_OK, i4(0)},
        {kNothing, VT_UI1, S_OK, ui1(0)},
        {kNothing, VT_R8, S_OK, r8(0.0)},
        {kNothing, VT_CY, S_OK, cy(0)},
        {kNothing, VT_DECIMAL, S_OK, decimal(false, 0, 0)},
        {kNothing, VT_DATE, S_OK, date(0.0)},
        {kNothing, VT_BOOL, S_OK, boolean(VARIANT_FALSE)},
        {kNothing, VT_BSTR, S_OK, text(u"")},
        {kNothing, VT_NULL, S_OK, nullValue()},
        {kNothing, VT_UNKNOWN, DISP_E_TYPEMISMATCH, kNothing},
        {kNothing, VT_DISPATCH, DISP_E_TYPEMISMATCH, kNothing},
        {kNothing, VT_ERROR, DISP_E_TYPEMISMATCH, kNothing},
        {nullValue(), VT_NULL, S_OK, nullValue()},
        {nullValue(), VT_EMPTY, DISP_E_TYPEMISMATCH, kNothing},
        {nullValue(), VT_I4, DISP_E_TYPEMISMATCH, kNothing},
        {nullValue(), VT_BSTR, DISP_E_TYPEMISMATCH, kNothing},
        {nullValue(), VT_BOOL, DISP_E_TYPEMISMATCH, kNothing},
        {nullValue(), VT_DATE, DISP_E_TYPEMISMATCH, kNothing},
        {i4(5), VT_EMPTY, S_OK, kNothing},
        {text(u"x"), VT_NULL, S_OK, nullValue()},
    });
    // The empty text is a real, empty BSTR.
    Value target;
    ASSERT_EQ(VariantChangeType(&target.v, &kNothing.v, 0, VT_BSTR), S_OK);
    // Checked on the pointer because holds takes a null BSTR and an empty one for equal, so the
    // table row above would pass with either.
    EXPECT_NE(target.v.bstrVal, nullptr);
}

TEST(ChangeType, ErrorCodesAreOnlyTheir32Bits)
{
    // E_FAIL is 0x80004005, negative as an SCODE. It still fits VT_UI4, where i4(-1) would
    // overflow, because the bits are copied and not converted as a number.
    const SCODE code = E_FAIL;
    check({
        {error(code), VT_ERROR, S_OK, error(code)},
        {error(code), VT_I4, S_OK, i4(code)},
        {error(code), VT_UI4, S_OK, ui4(0x80004005U)},
        {error(code), VT_I2, DISP_E_TYPEMISMATCH, kNothing},
        {error(code), VT_R8, DISP_E_TYPEMISMATCH, kNothing},
        {error(code), VT_BOOL, DISP_E_TYPEMISMATCH, kNothing},
        {error(code), VT_BSTR, DISP_E_TYPEMISMATCH, kNothing},
        {error(code), VT_EMPTY, DISP_E_TYPEMISMATCH, kNothing},
        {error(code), VT_NULL, DISP_E_TYPEMISMATCH, kNothing},
        {i4(5), VT_ERROR, DISP_E_TYPEMISMATCH, kNothing},
    });
}

// The other interface is obtained through QueryInterface, whose failure code becomes the result; a
// null pointer stays null and succeeds.
TEST(ChangeType, ObjectsBecomeTheOtherInterfaceOnly)
{
    // Both objects are declared before the table, so they outlive the Values that refer to them.
    CountedObject object;
    CountedObject plain(false);
    check({
        {unknown(&object), VT_DISPATCH, S_OK, dispatch(object)},
        {dispatch(object), VT_UNKNOWN, S_OK, unknown(&object)},
        {unknown(nullptr), VT_DISPATCH, S_OK, Value::of(VT_DISPATCH, [](VARIANT& v) { v.pdispVal = nullptr; })},
        {unknown(&plain), VT_DISPATCH, E_NOINTERFACE, kNothing},
        {unknown(&object), VT_EMPTY, S_OK, kNothing},
        // No default property can be read here, so an object is no scalar.
        {unknown(&object), VT_I4, DISP_E_TYPEMISMATCH, kNothing},
        {unknown(&object), VT_BSTR, DISP_E_TYPEMISMATCH, kNothing},
        {dispatch(object), VT_BOOL, DISP_E_TYPEMISMATCH, kNothing},
        {dispatch(object), VT_DATE, DISP_E_TYPEMISMATCH, kNothing},
        {i4(1), VT_UNKNOWN, DISP_E_TYPEMISMATCH, kNothing},
        {text(u"x"), VT_DISPATCH, DISP_E_TYPEMISMATCH, kNothing},
    });
    // The table was a temporary and check's targets are gone, so only each object's starting
    // reference may remain. A higher count means a reference was leaked, a lower one that it was
    // released too often.
    EXPECT_EQ(object.references, 1u);
    EXPECT_EQ(plain.references, 1u);
}

TEST(ChangeType, DereferencesItsSource)
{
    LONG number = 42;
    // A plain VARIANT, not a Value, because a VT_BYREF source only points at data it does not own
    // and needs no clearing.
    VARIANT source;
    source.vt = VT_I4 | VT_BYREF;
    source.plVal = &number;
    Value target;
    ASSERT_EQ(VariantChangeType(&target.v, &source, 0, VT_BSTR), S_OK);
    EXPECT_TRUE(holds(target.v, text(u"42").v));

    Value inner = text(u"17");
    // A reference to a whole VARIANT: the conversion goes by the type and value found inside it,
    // here the text 17.
    source.vt = VT_VARIANT | VT_BYREF;
    source.pvarVal = &inner.v;
    ASSERT_EQ(VariantChangeType(&target.v, &source, 0, VT_I4), S_OK);
    EXPECT_TRUE(holds(target.v, i4(17).v));
    // Converting through a reference must not alter what it points to.
    EXPECT_TRUE(holds(inner.v, text(u"17").v));

    source.vt = VT_I4 | VT_BYREF;
    // A null reference has to be noticed before it is followed, and is reported as a type
    // mismatch.
    source.plVal = nullptr;
    EXPECT_EQ(VariantChangeType(&target.v, &source, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
}

// Tells numbers that are no usable type, DISP_E_BADVARTYPE, from valid types that cannot be
// converted to, DISP_E_TYPEMISMATCH.
TEST(ChangeType, RefusesInvalidTypes)
{
    const Value source = i4(1);
    Value target;
    // 15 is a gap in the VARTYPE numbering, between VT_DECIMAL at 14 and VT_I1 at 16.
    EXPECT_EQ(VariantChangeType(&target.v, &source.v, 0, 15), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&target.v, &source.v, 0, VT_EMPTY | VT_BYREF), DISP_E_BADVARTYPE);
    EXPECT_EQ(VariantChangeType(&target.v, &source.v, 0, VT_I4 | VT_BYREF), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&target.v, &source.v, 0, VT_VARIANT), DISP_E_TYPEMISMATCH);
    VARIANT bad;
    // VT_VOID cannot be held by a VARIANT. The payload is left unset, so the source has to be
    // refused on its type alone.
    bad.vt = VT_VOID;
    EXPECT_EQ(VariantChangeType(&target.v, &bad, 0, VT_I4), DISP_E_BADVARTYPE);
    // None of the five refused calls may have touched the target.
    EXPECT_EQ(target.v.vt, VT_EMPTY);
}

TEST(ChangeType, ArraysConvertOnlyToTheirOwnType)
{
    // The Value owns this two-element array and destroys it through VariantClear.
    const Value array = Value::of(VT_ARRAY | VT_I4, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_I4, 0, 2); });
    Value target;
    ASSERT_EQ(VariantChangeType(&target.v, &array.v, 0, VT_ARRAY | VT_I4), S_OK);
    EXPECT_EQ(target.v.vt, VT_ARRAY | VT_I4);
    // The target must get a copy: with a shared pointer both Values would destroy the same array.
    EXPECT_NE(target.v.parray, array.v.parray);
    EXPECT_EQ(VariantChangeType(&target.v, &array.v, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&target.v, &array.v, 0, VT_ARRAY | VT_R8), DISP_E_TYPEMISMATCH);
    // A single number is not wrapped into an array of one element.
    const Value number = i4(1);
    EXPECT_EQ(VariantChangeType(&target.v, &number.v, 0, VT_ARRAY | VT_I4), DISP_E_TYPEMISMATCH);
}

// The conversion of 1 to text could succeed; what fails is clearing the target to make room, and
// then the old value has to stay whole.
TEST(ChangeType, KeepsATargetItCannotClear)
{
    Value target = Value::of(VT_ARRAY | VT_I4, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_I4, 0, 2); });
    SAFEARRAY* array = target.v.parray;
    // A locked array cannot be destroyed, so clearing the VARIANT that holds it fails with
    // DISP_E_ARRAYISLOCKED.
    ASSERT_EQ(SafeArrayLock(array), S_OK);
    const Value source = i4(1);
    EXPECT_EQ(VariantChangeType(&target.v, &source.v, 0, VT_BSTR), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(target.v.vt, VT_ARRAY | VT_I4);
    EXPECT_EQ(target.v.parray, array);
    // Must come before target goes out of scope, or its destructor could not clear the array and
    // would leak it.
    ASSERT_EQ(SafeArrayUnlock(array), S_OK);
}

} // namespace
