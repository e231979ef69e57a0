#pragma once
// The functions of the built-in system libraries, reached only through GetProcAddress.

#include "win32/kernel.h"

namespace win32::builtin {

DWORD GetFileVersionInfoSizeW(LPCWSTR path, DWORD* handle);
BOOL GetFileVersionInfoW(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);
LONG WinVerifyTrust(HWND window, GUID* action, LPVOID data);
HRESULT SHGetFolderPathW(HWND window, int folder, HANDLE token, DWORD flags, LPWSTR path);
LONG GetCurrentPackageFamilyName(UINT* length, LPWSTR name);

} // namespace win32::builtin
