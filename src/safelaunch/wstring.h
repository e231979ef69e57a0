#pragma once
// UTF-16 text as the gate handles it: std::u16string, with the few helpers its tests share.

#include "win32/kernel.h"

#include <string>

namespace safelaunch {

using WString = std::u16string;

inline WString fromBuffer(const WCHAR* text) { return text ? WString(text) : WString(); }
// Case-insensitive equality, as _wcsicmp compares.
inline bool equalsNoCase(const WString& a, const WString& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }
// The position of the last separator ('\' or '/', both of which the file functions take).
inline std::size_t lastSeparator(const WString& path) { return path.find_last_of(u"\\/"); }
// Equal paths: the same text, either separator in either place, case counting.
bool samePath(const WString& a, const WString& b);

} // namespace safelaunch
