#include "framework/membercall.h"

#include "values/conversions.h"

KJSVariant& MemberCall::arg(std::size_t i)
{
    if (i < count())
        return m_args->items[i];
    return m_missing.emplace_back();
}

QStringView MemberCall::textView(std::size_t i)
{
    // Taken as code units: QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a byte
    // order mark, drop it and, for the second, swap every byte of the text.
    const OLECHAR* text = arg(i).toBstr();
    if (!text)
        return {};
    // Whole, by its recorded length: a NUL inside is part of the text.
    return {text, qsizetype(SysStringLen(const_cast<BSTR>(text)))};
}

ComPtr<IJSONValue> MemberCall::object(std::size_t i)
{
    return ComPtr<IJSONValue>::query(variantToObject(arg(i)), IID_IJSONValue);
}

ComPtr<IJSFunction> MemberCall::function(std::size_t i)
{
    return ComPtr<IJSFunction>::query(arg(i).unknown(), IID_IJSFunction);
}
