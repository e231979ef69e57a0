#pragma once
// Windows texts as Qt's. They are copied as code units: QString::fromUtf16 would take a leading
// U+FEFF or U+FFFE for a byte order mark, drop it and, for U+FFFE, swap the bytes of everything
// after it.

#include "win32/kernel.h"
#include "win32/oleauto.h"

#include <QString>

namespace win32 {

// `length` code units of `text`; an empty text for null.
inline QString toQString(const WCHAR* text, qsizetype length)
{
    return text ? QString(reinterpret_cast<const QChar*>(text), int(length)) : QString();
}
// Up to the first NUL.
inline QString toQString(const WCHAR* text) { return text ? toQString(text, qsizetype(wcslen16(text))) : QString(); }
// The whole text, by its recorded length.
inline QString bstrToQString(BSTR text) { return text ? toQString(text, qsizetype(SysStringLen(text))) : QString(); }

} // namespace win32
