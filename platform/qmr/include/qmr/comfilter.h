#pragma once
// The runtime's list of COM classes that pages may not start.

#include "win32/types.h"

namespace qmr {

// Whether the class is listed under the configuration value "com"/"filterList" (class ids as
// "{...}" texts, compared without case). `forScript` asks for the list that applies to pages.
bool _ClsidInFilterList(const CLSID& clsid, bool forScript);

} // namespace qmr
