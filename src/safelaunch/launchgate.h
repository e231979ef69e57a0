#pragma once
// The gate in front of the shell: a file is handed to ShellExecuteExW only after it passed its
// tests. An executable must be trusted; any other file must be an existing local file whose
// type is not refused.

#include "safelaunch/wstring.h"
#include "win32/shellapi.h"

namespace safelaunch {

// Opens a local file with its associated application; non-zero when it was opened.
BOOL safeShellOpen(const WCHAR* path);
// FALSE when the request is refused (nothing starts) or the shell fails. The shell receives the
// request with the file in the form that was judged.
BOOL safeShellExecuteEx(SHELLEXECUTEINFOW* request);
bool isAllowedDocument(const WString& path);
bool hasRefusedExtension(const WString& path);

} // namespace safelaunch
