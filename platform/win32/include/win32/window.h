#pragma once
// Native windows. A window handle here is the native id of a Qt window.

#include "win32/types.h"

// The parent of a native window, or null for a top-level window or an unknown handle.
HWND GetParent(HWND window);
