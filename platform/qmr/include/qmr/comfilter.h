#pragma once
// The runtime's filter list of COM classes: the classes the suite may not create, named in the
// configuration item "comFilter", key "clsids", as a list of "{...}" class id texts.

#include "win32/types.h"

namespace qmr {

// True when `clsid` is on the list and `forCreation` asks about creating an instance (the one
// question the list answers); a missing or unreadable list filters nothing.
bool _ClsidInFilterList(const CLSID& clsid, bool forCreation);

} // namespace qmr
