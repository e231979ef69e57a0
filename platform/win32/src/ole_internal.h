#pragma once
// Helpers shared by the OLE Automation files; not part of the public header.

#include "win32/oleauto.h"

namespace win32::ole {

// OLE dates cover 100-01-01 (day -657434) to 9999-12-31 (day 2958465); a value strictly between the day
// before the first and the day after the last lies in that range.
inline constexpr double kFirstDay = -657434.0;
inline constexpr double kLastDay = 2958465.0;

// S_OK when a VARIANT may carry this type, DISP_E_BADVARTYPE otherwise.
HRESULT validateVartype(VARTYPE type);

// Bytes of one value of a scalar, pointer, DECIMAL or VARIANT type; 0 for types a SAFEARRAY cannot hold.
ULONG valueSize(VARTYPE type);

// A copy of the text with its exact byte length; null stays null (so null with a non-null input means no memory).
BSTR duplicate(BSTR text);

// COM lays every IDispatch out as an IUnknown at the same address; the header only declares IDispatch.
inline IUnknown* asUnknown(IDispatch* object) { return reinterpret_cast<IUnknown*>(object); }

} // namespace win32::ole
