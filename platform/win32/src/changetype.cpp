// VariantChangeType(Ex): OLE's conversions between Automation types. Text is always read and written as
// in the English (United States) locale, whatever LCID is given: the library only needs a fixed form.

#include "ole_internal.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

using namespace win32::ole;

namespace {

using U128 = unsigned __int128;
using I128 = __int128;

// An exact decimal, (negative ? -1 : 1) * digits * 10^exponent. digits has no leading zeros, and is empty
// (with negative false) for zero.
struct Exact
{
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Integer, currency, decimal and text values are exact; R4, R8 and DATE values are doubles.
using Number = std::variant<Exact, double>;

Exact exactOfMagnitude(bool negative, U128 magnitude, int exponent)
{
    Exact result;
    for (; magnitude != 0; magnitude /= 10)
        result.digits.push_back(static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    std::reverse(result.digits.begin(), result.digits.end());
    if (!result.digits.empty()) {
        result.negative = negative;
        result.exponent = exponent;
    }
    return result;
}

Exact exactOf(I128 value, int exponent = 0)
{
    return exactOfMagnitude(value < 0, static_cast<U128>(value < 0 ? -value : value), exponent);
}

Exact scaled(Exact value, int places)
{
    if (!value.digits.empty())
        value.exponent += places;
    return value;
}

// |value| rounded half to even to a whole number; empty when that has more than 38 digits.
std::optional<U128> roundedMagnitude(const Exact& value)
{
    const auto size = static_cast<long long>(value.digits.size());
    const long long wholeDigits = size + value.exponent;
    if (wholeDigits > 38)
        return std::nullopt;
    U128 result = 0;
    for (long long i = 0; i < wholeDigits; ++i)
        result = result * 10 + (i < size ? value.digits[i] - '0' : 0);
    if (wholeDigits >= 0 && wholeDigits < size) {
        const char first = value.digits[wholeDigits];
        const bool aboveHalf = value.digits.find_first_not_of('0', wholeDigits + 1) != std::string::npos;
        if (first > '5' || (first == '5' && (aboveHalf || result % 2 == 1)))
            ++result;
    }
    return result;
}

double roundHalfEven(double value)
{
    const double below = std::floor(value);
    const double excess = value - below;
    return excess > 0.5 || (excess == 0.5 && std::fmod(below, 2.0) != 0.0) ? below + 1.0 : below;
}

template <class T> HRESULT integerFrom(const Exact& value, T& out)
{
    const std::optional<U128> magnitude = roundedMagnitude(value);
    if (!magnitude)
        return DISP_E_OVERFLOW;
    const I128 result = value.negative ? -static_cast<I128>(*magnitude) : static_cast<I128>(*magnitude);
    if (result < static_cast<I128>(std::numeric_limits<T>::min()) ||
        result > static_cast<I128>(std::numeric_limits<T>::max()))
        return DISP_E_OVERFLOW;
    out = static_cast<T>(result);
    return S_OK;
}

template <class T> HRESULT integerFrom(double value, T& out)
{
    const double rounded = roundHalfEven(value);
    // T's range is [min, 2^digits), both ends exact as doubles; NaN fails the test as well.
    if (!(rounded >= static_cast<double>(std::numeric_limits<T>::min()) &&
          rounded < std::ldexp(1.0, std::numeric_limits<T>::digits)))
        return DISP_E_OVERFLOW;
    out = static_cast<T>(rounded);
    return S_OK;
}

// Hexadecimal and octal text gives a bit pattern: "&HFFFF" is -1 as a VT_I2 and 65535 as a VT_I4.
template <class T> HRESULT integerFromBits(ULONGLONG bits, T& out)
{
    using Unsigned = std::make_unsigned_t<T>;
    if (bits > std::numeric_limits<Unsigned>::max())
        return DISP_E_OVERFLOW;
    out = static_cast<T>(static_cast<Unsigned>(bits));
    return S_OK;
}

HRESULT doubleFrom(const Exact& value, double& out)
{
    if (value.digits.empty()) {
        out = 0.0;
        return S_OK;
    }
    // Digits and an exponent only: from_chars reads that correctly rounded, with no locale involved.
    const std::string text = value.digits + 'e' + std::to_string(value.exponent);
    double magnitude = 0.0;
    const std::from_chars_result read = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (read.ec == std::errc::result_out_of_range) {
        // Below the smallest double the value is zero; above the largest it does not fit.
        if (static_cast<long long>(value.digits.size()) + value.exponent > 0)
            return DISP_E_OVERFLOW;
        magnitude = 0.0;
    }
    out = value.negative ? -magnitude : magnitude;
    return S_OK;
}

HRESULT doubleFrom(double value, double& out)
{
    out = value;
    return S_OK;
}

HRESULT decimalFrom(const Exact& value, DECIMAL& out)
{
    constexpr U128 kMantissaLimit = U128(1) << 96;
    // As many fraction digits as the value has, at most DECIMAL's 28, and fewer while the mantissa is too long.
    for (int scale = std::clamp(-value.exponent, 0, 28);; --scale) {
        const std::optional<U128> mantissa = roundedMagnitude(scaled(value, scale));
        if (mantissa && *mantissa < kMantissaLimit) {
            // Field by field: the DECIMAL's first two bytes are the VARIANT's vt.
            out.scale = static_cast<BYTE>(scale);
            out.sign = value.negative && *mantissa != 0 ? DECIMAL_NEG : 0;
            out.Hi32 = static_cast<ULONG>(*mantissa >> 64);
            out.Lo64 = static_cast<ULONGLONG>(*mantissa);
            return S_OK;
        }
        if (scale == 0)
            return DISP_E_OVERFLOW;
    }
}

// "-12.5" style text of an exact value, without trailing fraction zeros.
std::string textOf(const Exact& value)
{
    if (value.digits.empty())
        return "0";
    const int fractionDigits = std::max(0, -value.exponent);
    const int size = static_cast<int>(value.digits.size());
    const std::string digits = std::string(std::max(0, fractionDigits - size + 1), '0') + value.digits +
                               std::string(std::max(0, value.exponent), '0');
    const std::size_t point = digits.size() - fractionDigits;
    const std::size_t fractionEnd = std::max(point, digits.find_last_not_of('0') + 1);
    std::string text = value.negative ? "-" : "";
    text.append(digits, 0, point);
    if (fractionEnd > point)
        text.append(".").append(digits, point, fractionEnd - point);
    return text;
}

// %G-style text, as OLE writes floating values: 15 significant digits for R8 and 7 for R4, so 0.1 is "0.1"
// and 1e20 is "1E+20".
std::string textOf(double value, int significantDigits)
{
    char buffer[32];
    // Negative zero is written as 0.
    const std::to_chars_result written = std::to_chars(buffer, buffer + sizeof buffer, value == 0.0 ? 0.0 : value,
                                                       std::chars_format::general, significantDigits);
    std::string text(buffer, written.ptr);
    std::replace(text.begin(), text.end(), 'e', 'E');
    return text;
}

BSTR bstrOf(std::string_view ascii)
{
    BSTR text = SysAllocStringLen(nullptr, static_cast<UINT>(ascii.size()));
    if (text)
        std::copy(ascii.begin(), ascii.end(), text);
    return text;
}

// OLE reads a BSTR as a C string, so the text ends at its first NUL; a null BSTR is empty text.
std::u16string_view viewOf(BSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

bool isSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// ASCII letters only; anything else is left as it is.
char16_t lowered(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c; }

// word is in lower case.
bool equalsIgnoringCase(std::u16string_view text, std::string_view word)
{
    return std::equal(text.begin(), text.end(), word.begin(), word.end(),
                      [](char16_t a, char b) { return lowered(a) == static_cast<char16_t>(b); });
}

std::u16string_view trimmed(std::u16string_view text)
{
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

struct ParsedNumber
{
    Exact value;
    std::optional<ULONGLONG> bits; // set for hexadecimal and octal text
};

// 16 for a character that is no hexadecimal digit.
unsigned digitValue(char16_t c)
{
    if (isDigit(c))
        return c - u'0';
    const char16_t letter = lowered(c);
    return letter >= u'a' && letter <= u'f' ? letter - u'a' + 10u : 16u;
}

HRESULT parseRadix(std::u16string_view digits, unsigned base, ParsedNumber& out)
{
    if (digits.empty())
        return DISP_E_TYPEMISMATCH;
    ULONGLONG value = 0;
    for (const char16_t c : digits) {
        const unsigned digit = digitValue(c);
        if (digit >= base)
            return DISP_E_TYPEMISMATCH;
        if (value > (std::numeric_limits<ULONGLONG>::max() - digit) / base)
            return DISP_E_OVERFLOW;
        value = value * base + digit;
    }
    out.bits = value;
    out.value = exactOfMagnitude(false, value, 0);
    return S_OK;
}

// A number as OLE reads it in English (United States): spaces around it, a sign, digits with "," thousands
// separators, a "." fraction and an "E" exponent; or "&H" hexadecimal or "&O" octal digits.
HRESULT parseNumber(std::u16string_view text, ParsedNumber& out)
{
    text = trimmed(text);
    if (text.size() >= 2 && text[0] == u'&' && (lowered(text[1]) == u'h' || lowered(text[1]) == u'o'))
        return parseRadix(text.substr(2), lowered(text[1]) == u'h' ? 16 : 8, out);

    Exact value;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        value.negative = text[i++] == u'-';
    bool sawDigit = false;
    const auto addDigit = [&](char16_t c) {
        sawDigit = true;
        if (!value.digits.empty() || c != u'0')
            value.digits.push_back(static_cast<char>(c));
    };
    // Like OLE, separators are skipped anywhere in the whole part once a digit was read: "1,00" is 100.
    for (; i < text.size() && (isDigit(text[i]) || (text[i] == u',' && sawDigit)); ++i)
        if (text[i] != u',')
            addDigit(text[i]);
    if (i < text.size() && text[i] == u'.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i) {
            addDigit(text[i]);
            --value.exponent;
        }
    }
    if (!sawDigit)
        return DISP_E_TYPEMISMATCH;
    if (i < text.size() && lowered(text[i]) == u'e') {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            negativeExponent = text[i++] == u'-';
        if (i == text.size() || !isDigit(text[i]))
            return DISP_E_TYPEMISMATCH;
        int exponent = 0;
        // Past a million the value is zero or too large for every type, so the count can stop there.
        for (; i < text.size() && isDigit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i] - u'0'), 1'000'000);
        value.exponent += negativeExponent ? -exponent : exponent;
    }
    if (i != text.size())
        return DISP_E_TYPEMISMATCH;
    if (value.digits.empty())
        value = Exact{};
    out.value = value;
    return S_OK;
}

HRESULT boolFromText(std::u16string_view text, VARIANT_BOOL& out)
{
    // OLE takes the English words whatever the flags in this locale, and its own #TRUE# and #FALSE#.
    if (equalsIgnoringCase(text, "true") || text == u"#TRUE#") {
        out = VARIANT_TRUE;
        return S_OK;
    }
    if (equalsIgnoringCase(text, "false") || text == u"#FALSE#") {
        out = VARIANT_FALSE;
        return S_OK;
    }
    ParsedNumber number;
    if (HRESULT hr = parseNumber(text, number); FAILED(hr))
        return hr;
    out = number.value.digits.empty() ? VARIANT_FALSE : VARIANT_TRUE;
    return S_OK;
}

class Scanner
{
public:
    explicit Scanner(std::u16string_view text) : text_(text) {}

    bool atEnd() const { return position_ == text_.size(); }
    std::size_t position() const { return position_; }

    bool take(char16_t c)
    {
        if (atEnd() || text_[position_] != c)
            return false;
        ++position_;
        return true;
    }

    bool takeWord(std::string_view word)
    {
        if (!equalsIgnoringCase(text_.substr(position_, word.size()), word))
            return false;
        position_ += word.size();
        return true;
    }

    bool skipSpaces()
    {
        const std::size_t start = position_;
        while (!atEnd() && isSpace(text_[position_]))
            ++position_;
        return position_ != start;
    }

    std::optional<WORD> number(std::size_t minDigits, std::size_t maxDigits)
    {
        const std::size_t start = position_;
        unsigned value = 0;
        while (!atEnd() && position_ - start < maxDigits && isDigit(text_[position_]))
            value = value * 10 + (text_[position_++] - u'0');
        if (position_ - start < minDigits)
            return std::nullopt;
        return static_cast<WORD>(value);
    }

private:
    std::u16string_view text_;
    std::size_t position_ = 0;
};

// "M/D/YYYY" (as written below) or "YYYY-MM-DD", either alone or followed by a time, or a time alone:
// "H:MM" or "H:MM:SS", in 24-hour form or followed by AM or PM. A time alone falls on 1899-12-30.
HRESULT dateFromText(std::u16string_view text, DATE& out)
{
    Scanner in(trimmed(text));
    SYSTEMTIME time{1899, 12, 0, 30, 0, 0, 0, 0};
    const std::optional<WORD> first = in.number(1, 4);
    if (!first)
        return DISP_E_TYPEMISMATCH;
    const bool iso = in.position() == 4 && in.take(u'-');
    std::optional<WORD> hour = first;
    if (iso || in.take(u'/')) {
        const std::optional<WORD> second = in.number(iso ? 2 : 1, 2);
        const std::optional<WORD> third =
            in.take(iso ? u'-' : u'/') ? in.number(iso ? 2 : 1, iso ? 2 : 4) : std::nullopt;
        if (!second || !third)
            return DISP_E_TYPEMISMATCH;
        time.wYear = iso ? *first : *third;
        time.wMonth = iso ? *second : *first;
        time.wDay = iso ? *third : *second;
        hour = std::nullopt;
        if (!in.atEnd()) {
            if (!(iso && in.take(u'T')) && !in.skipSpaces())
                return DISP_E_TYPEMISMATCH;
            hour = in.number(1, 2);
            if (!hour)
                return DISP_E_TYPEMISMATCH;
        }
    }
    if (hour) {
        const std::optional<WORD> minute = in.take(u':') ? in.number(2, 2) : std::nullopt;
        const std::optional<WORD> second = in.take(u':') ? in.number(2, 2) : WORD{0};
        if (!minute || !second)
            return DISP_E_TYPEMISMATCH;
        in.skipSpaces();
        const bool am = in.takeWord("am");
        const bool pm = !am && in.takeWord("pm");
        if ((am || pm) && (*hour < 1 || *hour > 12))
            return DISP_E_TYPEMISMATCH;
        time.wHour = am || pm ? static_cast<WORD>(*hour % 12 + (pm ? 12 : 0)) : *hour;
        time.wMinute = *minute;
        time.wSecond = *second;
    }
    if (!in.atEnd() || !SystemTimeToVariantTime(&time, &out))
        return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// As OLE writes a date in English (United States): "M/D/YYYY H:MM:SS AM", leaving out the day when it is
// 1899-12-30 and the time when it is midnight, so 0.0 is "12:00:00 AM" and 25569.0 is "1/1/1970".
HRESULT dateText(DATE value, std::string& out)
{
    SYSTEMTIME time;
    if (!VariantTimeToSystemTime(value, &time))
        return E_INVALIDARG;
    char buffer[48];
    int length = 0;
    const bool timeOnly = time.wYear == 1899 && time.wMonth == 12 && time.wDay == 30;
    if (!timeOnly)
        length = std::snprintf(buffer, sizeof buffer, "%u/%u/%u", unsigned{time.wMonth}, unsigned{time.wDay},
                               unsigned{time.wYear});
    if (timeOnly || time.wHour != 0 || time.wMinute != 0 || time.wSecond != 0) {
        const unsigned hour = time.wHour % 12 == 0 ? 12 : time.wHour % 12;
        length += std::snprintf(buffer + length, sizeof buffer - length, "%s%u:%02u:%02u %s", timeOnly ? "" : " ", hour,
                                unsigned{time.wMinute}, unsigned{time.wSecond}, time.wHour < 12 ? "AM" : "PM");
    }
    out.assign(buffer, length);
    return S_OK;
}

// A scalar other than text as a number.
HRESULT readNumber(const VARIANT& value, Number& out)
{
    switch (value.vt) {
    case VT_EMPTY:
        out = Exact{};
        return S_OK;
    case VT_I1:
        out = exactOf(static_cast<signed char>(value.cVal));
        return S_OK;
    case VT_I2:
        out = exactOf(value.iVal);
        return S_OK;
    case VT_BOOL: // VARIANT_TRUE is -1
        out = exactOf(value.boolVal);
        return S_OK;
    case VT_I4:
        out = exactOf(value.lVal);
        return S_OK;
    case VT_INT:
        out = exactOf(value.intVal);
        return S_OK;
    case VT_I8:
        out = exactOf(value.llVal);
        return S_OK;
    case VT_UI1:
        out = exactOf(value.bVal);
        return S_OK;
    case VT_UI2:
        out = exactOf(value.uiVal);
        return S_OK;
    case VT_UI4:
        out = exactOf(value.ulVal);
        return S_OK;
    case VT_UINT:
        out = exactOf(value.uintVal);
        return S_OK;
    case VT_UI8:
        out = exactOf(value.ullVal);
        return S_OK;
    case VT_CY: // in ten-thousandths
        out = exactOf(value.cyVal.int64, -4);
        return S_OK;
    case VT_DECIMAL: {
        const DECIMAL& decimal = value.decVal;
        if (decimal.scale > 28 || (decimal.sign & ~DECIMAL_NEG) != 0)
            return E_INVALIDARG;
        out = exactOfMagnitude(decimal.sign == DECIMAL_NEG, (U128{decimal.Hi32} << 64) | decimal.Lo64, -decimal.scale);
        return S_OK;
    }
    case VT_R4:
        out = double{value.fltVal};
        return S_OK;
    case VT_R8:
        out = value.dblVal;
        return S_OK;
    case VT_DATE:
        out = value.date;
        return S_OK;
    default:
        return DISP_E_TYPEMISMATCH;
    }
}

// Any scalar as a number, text included.
HRESULT numberOf(const VARIANT& value, Number& out)
{
    if (value.vt != VT_BSTR)
        return readNumber(value, out);
    ParsedNumber parsed;
    if (HRESULT hr = parseNumber(viewOf(value.bstrVal), parsed); FAILED(hr))
        return hr;
    out = parsed.value;
    return S_OK;
}

template <class T> HRESULT toInteger(const VARIANT& source, T& out)
{
    if (source.vt == VT_BOOL) {
        // OLE copies a boolean's bits: VARIANT_TRUE is -1, and all ones in an unsigned type.
        out = static_cast<T>(source.boolVal);
        return S_OK;
    }
    if (source.vt == VT_BSTR) {
        ParsedNumber parsed;
        if (HRESULT hr = parseNumber(viewOf(source.bstrVal), parsed); FAILED(hr))
            return hr;
        return parsed.bits ? integerFromBits(*parsed.bits, out) : integerFrom(parsed.value, out);
    }
    Number number;
    if (HRESULT hr = readNumber(source, number); FAILED(hr))
        return hr;
    return std::visit([&](const auto& value) { return integerFrom(value, out); }, number);
}

template <class T> HRESULT integerInto(const VARIANT& source, VARIANT& result)
{
    T value{};
    const HRESULT hr = toInteger(source, value);
    // Every member of the value union starts at the same byte.
    if (SUCCEEDED(hr))
        std::memcpy(&result.llVal, &value, sizeof value);
    return hr;
}

HRESULT toDouble(const VARIANT& source, double& out)
{
    Number number;
    if (HRESULT hr = numberOf(source, number); FAILED(hr))
        return hr;
    return std::visit([&](const auto& value) { return doubleFrom(value, out); }, number);
}

HRESULT toSingle(const VARIANT& source, FLOAT& out)
{
    double value;
    if (HRESULT hr = toDouble(source, value); FAILED(hr))
        return hr;
    if (std::fabs(value) > FLT_MAX)
        return DISP_E_OVERFLOW;
    out = static_cast<FLOAT>(value);
    return S_OK;
}

HRESULT toDate(const VARIANT& source, DATE& out)
{
    if (source.vt == VT_BSTR)
        return dateFromText(viewOf(source.bstrVal), out);
    double value;
    if (HRESULT hr = toDouble(source, value); FAILED(hr))
        return hr;
    if (!(value > kFirstDay - 1.0 && value < kLastDay + 1.0))
        return DISP_E_OVERFLOW;
    out = value;
    return S_OK;
}

HRESULT toCurrency(const VARIANT& source, LONGLONG& out)
{
    Number number;
    if (HRESULT hr = numberOf(source, number); FAILED(hr))
        return hr;
    // A currency counts ten-thousandths, rounded half to even like the other integers.
    if (const auto* real = std::get_if<double>(&number))
        return integerFrom(*real * 10000.0, out);
    return integerFrom(scaled(std::get<Exact>(number), 4), out);
}

HRESULT toDecimal(const VARIANT& source, DECIMAL& out)
{
    Number number;
    if (HRESULT hr = numberOf(source, number); FAILED(hr))
        return hr;
    if (const auto* real = std::get_if<double>(&number)) {
        // OLE keeps the digits a double shows, so 0.1 becomes exactly 0.1.
        if (!std::isfinite(*real))
            return DISP_E_OVERFLOW;
        const std::string text = textOf(*real, source.vt == VT_R4 ? 7 : 15);
        ParsedNumber parsed;
        parseNumber(std::u16string(text.begin(), text.end()), parsed);
        return decimalFrom(parsed.value, out);
    }
    return decimalFrom(std::get<Exact>(number), out);
}

HRESULT toBool(const VARIANT& source, VARIANT_BOOL& out)
{
    if (source.vt == VT_BSTR)
        return boolFromText(viewOf(source.bstrVal), out);
    Number number;
    if (HRESULT hr = readNumber(source, number); FAILED(hr))
        return hr;
    const auto* exact = std::get_if<Exact>(&number);
    const bool isTrue = exact ? !exact->digits.empty() : std::get<double>(number) != 0.0;
    out = isTrue ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT toText(const VARIANT& source, USHORT flags, BSTR& out)
{
    std::string text;
    if (source.vt == VT_BOOL && (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL))) {
        // Without these flags OLE writes a boolean as its number, "-1" or "0", which is what happens below.
        // The local words are the English ones in this locale.
        text = source.boolVal ? "True" : "False";
    } else if (source.vt == VT_R4) {
        text = textOf(double{source.fltVal}, 7);
    } else if (source.vt == VT_R8) {
        text = textOf(source.dblVal, 15);
    } else if (source.vt == VT_DATE) {
        if (HRESULT hr = dateText(source.date, text); FAILED(hr))
            return hr;
    } else if (source.vt != VT_EMPTY) {
        Number number;
        if (HRESULT hr = readNumber(source, number); FAILED(hr))
            return hr;
        // Only R4, R8 and DATE read as doubles, and they were written above.
        text = textOf(std::get<Exact>(number));
    }
    out = bstrOf(text);
    return out ? S_OK : E_OUTOFMEMORY;
}

// Asks the object for the other interface; a null object stays null.
HRESULT toInterface(const VARIANT& source, VARTYPE type, VARIANT& result)
{
    IUnknown* object;
    if (type == VT_DISPATCH && source.vt == VT_UNKNOWN)
        object = source.punkVal;
    else if (type == VT_UNKNOWN && source.vt == VT_DISPATCH)
        object = asUnknown(source.pdispVal);
    else
        return DISP_E_TYPEMISMATCH;
    result.punkVal = nullptr;
    if (!object)
        return S_OK;
    return object->QueryInterface(type == VT_DISPATCH ? IID_IDispatch : IID_IUnknown,
                                  reinterpret_cast<void**>(&result.punkVal));
}

// source (not by reference) converted to another type, into result (empty).
HRESULT coerce(const VARIANT& source, USHORT flags, VARTYPE type, VARIANT& result)
{
    const VARTYPE from = source.vt;
    // Arrays convert only to their own type, which the caller copies.
    if ((from | type) & VT_ARRAY)
        return DISP_E_TYPEMISMATCH;
    if (type == VT_EMPTY || type == VT_NULL) {
        // OLE lets any value be dropped this way, except an error code, and VT_NULL asked to become VT_EMPTY.
        if (from == VT_ERROR || from == VT_NULL)
            return DISP_E_TYPEMISMATCH;
        result.vt = type;
        return S_OK;
    }
    if (from == VT_NULL)
        return DISP_E_TYPEMISMATCH;
    if (from == VT_ERROR) {
        // An error code is its 32-bit value, and nothing else.
        if (type != VT_I4 && type != VT_UI4)
            return DISP_E_TYPEMISMATCH;
        result.lVal = source.scode;
        result.vt = type;
        return S_OK;
    }
    // OLE turns an object into a scalar by reading its default property through IDispatch::Invoke. This layer
    // has no IDispatch to call, so an object only becomes the other interface type, and no scalar an object.
    if (from == VT_UNKNOWN || from == VT_DISPATCH || type == VT_UNKNOWN || type == VT_DISPATCH) {
        const HRESULT hr = toInterface(source, type, result);
        if (SUCCEEDED(hr))
            result.vt = type;
        return hr;
    }

    HRESULT hr;
    switch (type) {
    case VT_I1:
        hr = integerInto<signed char>(source, result);
        break;
    case VT_I2:
        hr = integerInto<SHORT>(source, result);
        break;
    case VT_I4:
        hr = integerInto<LONG>(source, result);
        break;
    case VT_INT:
        hr = integerInto<INT>(source, result);
        break;
    case VT_I8:
        hr = integerInto<LONGLONG>(source, result);
        break;
    case VT_UI1:
        hr = integerInto<BYTE>(source, result);
        break;
    case VT_UI2:
        hr = integerInto<USHORT>(source, result);
        break;
    case VT_UI4:
        hr = integerInto<ULONG>(source, result);
        break;
    case VT_UINT:
        hr = integerInto<UINT>(source, result);
        break;
    case VT_UI8:
        hr = integerInto<ULONGLONG>(source, result);
        break;
    case VT_R4:
        hr = toSingle(source, result.fltVal);
        break;
    case VT_R8:
        hr = toDouble(source, result.dblVal);
        break;
    case VT_DATE:
        hr = toDate(source, result.date);
        break;
    case VT_CY:
        hr = toCurrency(source, result.cyVal.int64);
        break;
    case VT_DECIMAL:
        hr = toDecimal(source, result.decVal);
        break;
    case VT_BOOL:
        hr = toBool(source, result.boolVal);
        break;
    case VT_BSTR:
        hr = toText(source, flags, result.bstrVal);
        break;
    default: // VT_ERROR, VT_VARIANT and by-reference targets
        return DISP_E_TYPEMISMATCH;
    }
    if (SUCCEEDED(hr))
        result.vt = type;
    return hr;
}

} // namespace

HRESULT VariantChangeType(VARIANTARG* target, const VARIANTARG* source, USHORT flags, VARTYPE type)
{
    return VariantChangeTypeEx(target, source, 0, flags, type);
}

// VARIANT_NOVALUEPROP and VARIANT_NOUSEROVERRIDE change nothing here: no default property is ever read, and
// the fixed locale has no user settings.
HRESULT VariantChangeTypeEx(VARIANTARG* target, const VARIANTARG* source, LCID, USHORT flags, VARTYPE type)
{
    if (!target || !source)
        return E_INVALIDARG;
    if (HRESULT hr = validateVartype(source->vt); FAILED(hr))
        return hr;
    if (HRESULT hr = validateVartype(type); FAILED(hr))
        return hr;
    if ((source->vt & VT_BYREF) && !source->byref)
        return DISP_E_TYPEMISMATCH;

    // A dereferenced copy to convert from, so that the target may be the source and is untouched on failure.
    VARIANT value;
    VariantInit(&value);
    if (HRESULT hr = VariantCopyInd(&value, source); FAILED(hr))
        return hr;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = S_OK;
    if (value.vt == type)
        std::swap(result, value);
    else
        hr = coerce(value, flags, type, result);
    VariantClear(&value);
    if (SUCCEEDED(hr))
        hr = VariantClear(target);
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    *target = result;
    return S_OK;
}
