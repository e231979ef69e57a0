/*
 * Builds VARIANTs of a chosen type for test tables, then compares and prints them for gtest. The
 * factory functions go through Value::of, which fills the payload and then the type, and return a
 * Value whose destructor frees whatever that type owns. Tests hand the raw VARIANTs to holds,
 * which asks sameValue for an exact match and calls describe only to word a failure. CountedObject
 * supplies interface pointers with a readable count, so a test can see a reference that was leaked
 * or released twice.
 */
#pragma once
// Helpers for the OLE Automation tests: a reference-counting object and a VARIANT that clears itself.

#include "win32/oleauto.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

// Answers IUnknown, and IDispatch unless told not to; lives on the stack, so Release never deletes.
class CountedObject final : public IUnknown
{
public:
    // Passing false makes QueryInterface refuse IID_IDispatch, which lets a test provoke
    // E_NOINTERFACE.
    explicit CountedObject(bool isDispatch = true) : isDispatch_(isDispatch) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (iid == IID_IUnknown || (isDispatch_ && iid == IID_IDispatch)) {
            *object = static_cast<IUnknown*>(this);
            // The new reference belongs to the caller, as COM requires, and must be matched by a
            // Release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++references; }
    ULONG Release() override { return --references; }

    // COM lays an IDispatch out as an IUnknown at the same address; the header only declares IDispatch.
    IDispatch* dispatch() { return reinterpret_cast<IDispatch*>(static_cast<IUnknown*>(this)); }

    // The starting reference stands for the stack object itself, so the count is back at 1 once
    // the Values holding the object are gone. The object must outlive them, since their
    // destructors call Release on it.
    ULONG references = 1;

private:
    bool isDispatch_;
};

// Owns what its VARIANT holds; copies go through VariantCopy.
struct Value
{
    VARIANT v;

    Value() { VariantInit(&v); }
    // VariantCopy clears its destination first, so the delegated constructor must make that a
    // valid empty VARIANT. With no move constructor declared, moving a Value also comes here: a
    // BSTR is duplicated and an interface gains a reference.
    Value(const Value& other) : Value() { VariantCopy(&v, &other.v); }
    Value& operator=(const Value& other)
    {
        VariantCopy(&v, &other.v);
        return *this;
    }
    ~Value() { VariantClear(&v); }

    template <class Set> static Value of(VARTYPE type, Set set)
    {
        Value value;
        set(value.v);
        // The type is set last because a DECIMAL overlays the whole VARIANT, its reserved word
        // lying on vt: a setter that assigns a complete DECIMAL would wipe a type set earlier.
        value.v.vt = type;
        return value;
    }
};

inline Value nullValue()
{
    return Value::of(VT_NULL, [](VARIANT&) {});
}
// The parameter is signed char because plain char may be unsigned on some platforms; describe
// casts back for the same reason.
inline Value i1(signed char x)
{
    return Value::of(VT_I1, [=](VARIANT& v) { v.cVal = static_cast<CHAR>(x); });
}
inline Value i2(SHORT x)
{
    return Value::of(VT_I2, [=](VARIANT& v) { v.iVal = x; });
}
inline Value i4(LONG x)
{
    return Value::of(VT_I4, [=](VARIANT& v) { v.lVal = x; });
}
inline Value i8(LONGLONG x)
{
    return Value::of(VT_I8, [=](VARIANT& v) { v.llVal = x; });
}
inline Value integer(INT x)
{
    return Value::of(VT_INT, [=](VARIANT& v) { v.intVal = x; });
}
inline Value ui1(BYTE x)
{
    return Value::of(VT_UI1, [=](VARIANT& v) { v.bVal = x; });
}
inline Value ui2(USHORT x)
{
    return Value::of(VT_UI2, [=](VARIANT& v) { v.uiVal = x; });
}
inline Value ui4(ULONG x)
{
    return Value::of(VT_UI4, [=](VARIANT& v) { v.ulVal = x; });
}
inline Value ui8(ULONGLONG x)
{
    return Value::of(VT_UI8, [=](VARIANT& v) { v.ullVal = x; });
}
inline Value uinteger(UINT x)
{
    return Value::of(VT_UINT, [=](VARIANT& v) { v.uintVal = x; });
}
inline Value r4(FLOAT x)
{
    return Value::of(VT_R4, [=](VARIANT& v) { v.fltVal = x; });
}
inline Value r8(DOUBLE x)
{
    return Value::of(VT_R8, [=](VARIANT& v) { v.dblVal = x; });
}
// Counts days from 30 December 1899 with the time as the fraction: 25569.5 is noon on 1 January
// 1970.
inline Value date(DATE x)
{
    return Value::of(VT_DATE, [=](VARIANT& v) { v.date = x; });
}
// Currency is an integer scaled by 10,000, so 15000 means 1.5.
inline Value cy(LONGLONG tenThousandths)
{
    return Value::of(VT_CY, [=](VARIANT& v) { v.cyVal.int64 = tenThousandths; });
}
inline Value boolean(VARIANT_BOOL x)
{
    return Value::of(VT_BOOL, [=](VARIANT& v) { v.boolVal = x; });
}
inline Value error(SCODE x)
{
    return Value::of(VT_ERROR, [=](VARIANT& v) { v.scode = x; });
}
// The length is passed explicitly, so NULs inside the text are kept and the view needs no
// terminator. The Value frees the BSTR.
inline Value text(std::u16string_view x)
{
    return Value::of(VT_BSTR, [=](VARIANT& v) { v.bstrVal = SysAllocStringLen(x.data(), UINT(x.size())); });
}
// The value is (high * 2^64 + low) / 10^scale, so decimal(true, 3, 1) is -0.001. The scale is not
// checked, which lets a test build an invalid one such as 29.
inline Value decimal(bool negative, BYTE scale, ULONGLONG low, ULONG high = 0)
{
    return Value::of(VT_DECIMAL, [=](VARIANT& v) {
        v.decVal.scale = scale;
        v.decVal.sign = negative ? DECIMAL_NEG : 0;
        v.decVal.Hi32 = high;
        v.decVal.Lo64 = low;
    });
}
// The Value holds a reference of its own.
inline Value unknown(IUnknown* object)
{
    // Balanced by the Release in VariantClear when the Value goes. Null is allowed and gives a
    // VT_UNKNOWN that holds no object.
    if (object)
        object->AddRef();
    return Value::of(VT_UNKNOWN, [=](VARIANT& v) { v.punkVal = object; });
}
inline Value dispatch(CountedObject& object)
{
    object.AddRef();
    return Value::of(VT_DISPATCH, [&](VARIANT& v) { v.pdispVal = object.dispatch(); });
}

// Goes by length, not by a terminator, so a null pointer with length 0 is never read. A surrogate
// pair becomes two question marks.
inline std::string narrow(const OLECHAR* text, UINT length)
{
    std::string result;
    for (UINT i = 0; i < length; ++i)
        result += text[i] < 0x80 ? static_cast<char>(text[i]) : '?';
    return result;
}

inline std::string describe(const VARIANT& v)
{
    char buffer[64] = "";
    switch (v.vt) {
    case VT_BSTR:
        // Returns directly because a text may outgrow the buffer. SysStringLen gives 0 for a null
        // BSTR, which is marked to tell it from an empty one.
        return "VT_BSTR \"" + narrow(v.bstrVal, SysStringLen(v.bstrVal)) + (v.bstrVal ? "\"" : "\" (null)");
    case VT_I1:
        std::snprintf(buffer, sizeof buffer, "%d", int{static_cast<signed char>(v.cVal)});
        break;
    case VT_I2:
    case VT_BOOL:
        std::snprintf(buffer, sizeof buffer, "%d", int{v.iVal});
        break;
    case VT_I4:
    case VT_INT:
        std::snprintf(buffer, sizeof buffer, "%d", v.lVal);
        break;
    case VT_ERROR:
        std::snprintf(buffer, sizeof buffer, "0x%08X", static_cast<unsigned>(v.scode));
        break;
    case VT_I8:
    case VT_CY:
        std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(v.llVal));
        break;
    case VT_UI1:
        std::snprintf(buffer, sizeof buffer, "%u", unsigned{v.bVal});
        break;
    case VT_UI2:
        std::snprintf(buffer, sizeof buffer, "%u", unsigned{v.uiVal});
        break;
    case VT_UI4:
    case VT_UINT:
        std::snprintf(buffer, sizeof buffer, "%u", v.ulVal);
        break;
    case VT_UI8:
        std::snprintf(buffer, sizeof buffer, "%llu", static_cast<unsigned long long>(v.ullVal));
        break;
    case VT_R4:
        // Nine digits identify a float and seventeen a double, so two different finite values
        // never print alike.
        std::snprintf(buffer, sizeof buffer, "%.9g", double{v.fltVal});
        break;
    case VT_R8:
    case VT_DATE:
        std::snprintf(buffer, sizeof buffer, "%.17g", v.dblVal);
        break;
    case VT_DECIMAL:
        // Shows the parts as stored, not the number: decimal(true, 3, 1) prints as -0:1 e-3.
        std::snprintf(buffer, sizeof buffer, "%s%u:%llu e-%u", v.decVal.sign ? "-" : "", v.decVal.Hi32,
                      static_cast<unsigned long long>(v.decVal.Lo64), unsigned{v.decVal.scale});
        break;
    case VT_UNKNOWN:
    case VT_DISPATCH:
        std::snprintf(buffer, sizeof buffer, "%p", v.byref);
        break;
    }
    return "vt " + std::to_string(v.vt) + " " + buffer;
}

// Strict on type and representation: i4(1) differs from integer(1), and a decimal 15 with scale 1
// differs from 150 with scale 2.
inline bool sameValue(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt)
        return false;
    switch (a.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return true;
    case VT_BSTR:
        // Byte lengths make the comparison run past embedded NULs. A null BSTR has length 0 and so
        // equals an empty one; a test that cares must look at the pointer.
        return SysStringByteLen(a.bstrVal) == SysStringByteLen(b.bstrVal) &&
               std::string_view(reinterpret_cast<const char*>(a.bstrVal), SysStringByteLen(a.bstrVal)) ==
                   std::string_view(reinterpret_cast<const char*>(b.bstrVal), SysStringByteLen(b.bstrVal));
    case VT_I1:
    case VT_UI1:
        // Only the bytes the type uses are compared, as the rest of the union may hold anything.
        return a.bVal == b.bVal;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL:
        return a.uiVal == b.uiVal;
    case VT_DECIMAL:
        return a.decVal.scale == b.decVal.scale && a.decVal.sign == b.decVal.sign && a.decVal.Hi32 == b.decVal.Hi32 &&
               a.decVal.Lo64 == b.decVal.Lo64;
    // Floating values compare by their bits, so that NaN matches NaN and -0 is not 0.
    case VT_R8:
    case VT_DATE:
    case VT_I8:
    case VT_UI8:
    case VT_CY:
    case VT_UNKNOWN:
    case VT_DISPATCH:
        return a.ullVal == b.ullVal;
    default: // the 32-bit types, VT_R4 among them
        return a.ulVal == b.ulVal;
    }
}

inline testing::AssertionResult holds(const VARIANT& actual, const VARIANT& expected)
{
    if (sameValue(actual, expected))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "holds " << describe(actual) << ", expected " << describe(expected);
}
