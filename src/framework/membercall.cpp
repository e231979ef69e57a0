#include "framework/membercall.h"

#include "values/conversions.h"

KJSVariant& MemberCall::arg(std::size_t i)
{
    if (i < count())
        return m_args->items[i];
    return m_missing.emplace_back();
}

QString MemberCall::text(std::size_t i)
{
    // Copied as code units: QString::fromUtf16 would take a leading U+FEFF or U+FFFE for a byte
    // order mark, drop it and, for the second, swap every byte of the text.
    const OLECHAR* text = arg(i).toBstr();
    return text ? QString(reinterpret_cast<const QChar*>(text)) : QString();
}

ComPtr<IJSONValue> MemberCall::object(std::size_t i)
{
    return ComPtr<IJSONValue>::query(variantToObject(arg(i)), IID_IJSONValue);
}

ComPtr<IJSFunction> MemberCall::function(std::size_t i)
{
    return ComPtr<IJSFunction>::query(arg(i).unknown(), IID_IJSFunction);
}
