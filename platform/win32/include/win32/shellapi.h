#pragma once
// The shell's execute, and the known folders. Executables start from an argument vector, never
// through a shell; documents go to "xdg-open" on the PATH, and nothing else does (win32/documents.h).

#include "win32/kernel.h"

struct SHELLEXECUTEINFOW
{
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HMODULE hInstApp;
    void* lpIDList;
    LPCWSTR lpClass;
    void* hkeyClass;
    DWORD dwHotKey;
    HANDLE hIconOrMonitor;
    HANDLE hProcess;
};
static_assert(sizeof(SHELLEXECUTEINFOW) == 112);

constexpr ULONG SEE_MASK_IDLIST = 0x4;
constexpr ULONG SEE_MASK_INVOKEIDLIST = 0xC;
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x40;
constexpr int SW_SHOWNORMAL = 1;

// "open" and "runas" start a ".exe" as a program; any other verb, or any other file, hands the
// file to the desktop's opener when it is a document (isDocument), and is refused otherwise.
BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info);

constexpr int CSIDL_APPDATA = 0x1A;
constexpr int CSIDL_LOCAL_APPDATA = 0x1C;
// In the built-in "shfolder.dll": %APPDATA% (or the configuration folder) for CSIDL_APPDATA.
using SHGetFolderPathW_t = HRESULT (*)(HWND window, int folder, HANDLE token, DWORD flags, LPWSTR path);
// In the built-in "kernel32.dll".
using GetCurrentPackageFamilyName_t = LONG (*)(UINT* length, LPWSTR name);
