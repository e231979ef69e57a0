#pragma once
// The base library: the name of the signed-in user.

#include "win32/types.h"

extern "C" {
// The name the user signed in to the system with; owned by the library, valid for the process.
const WCHAR* _XGetOSUserName();
}
