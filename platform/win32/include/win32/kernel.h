#pragma once
// Kernel objects, files, errors, the environment and strings, as the Windows API names them.
// Paths take '\' and '/' as separators and are absolute when they start with one.

#include "win32/types.h"

using HMODULE = void*;
using FARPROC = void (*)();
using LPVOID = void*;
using LPCVOID = const void*;
using LPDWORD = DWORD*;
using LPCSTR = const char*;
using LPSTR = char*;
using PSID = void*;

constexpr DWORD MAX_PATH = 260;
inline const HANDLE INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_SHARING_VIOLATION = 32;
constexpr DWORD ERROR_FILE_EXISTS = 80;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MOD_NOT_FOUND = 126;
constexpr DWORD ERROR_PROC_NOT_FOUND = 127;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_TOKEN = 1008;
constexpr DWORD ERROR_ENVVAR_NOT_FOUND = 203;
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
constexpr DWORD APPMODEL_ERROR_NO_PACKAGE = 15700;

DWORD GetLastError();
void SetLastError(DWORD error);

// Every handle but the pseudo handles of the current process and thread is closed once.
BOOL CloseHandle(HANDLE handle);

// Files ---------------------------------------------------------------------------------------

constexpr DWORD GENERIC_READ = 0x80000000;
constexpr DWORD GENERIC_WRITE = 0x40000000;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
// The file is removed when its handle is closed, and at a normal exit of the process.
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

struct SECURITY_ATTRIBUTES;

// Opens a file (never a folder). A share mode that leaves out reading or writing fails with
// ERROR_SHARING_VIOLATION while any handle of any process of this user holds the file open for
// that access, as Windows does for an opener that shares.
HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD shareMode, SECURITY_ATTRIBUTES* security, DWORD disposition,
                   DWORD flags, HANDLE templateFile);
BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD toRead, LPDWORD read, void* overlapped);
DWORD GetFileSize(HANDLE file, DWORD* sizeHigh);
// The long form of an existing path: its own text here, since the file system keeps no short names.
DWORD GetLongPathNameW(LPCWSTR shortPath, LPWSTR longPath, DWORD capacity);

// Environment -------------------------------------------------------------------------------

DWORD ExpandEnvironmentStringsW(LPCWSTR source, LPWSTR destination, DWORD capacity);
DWORD GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD capacity);
// A null value removes the variable.
BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
// The folder of the system libraries: the built-in ones (kernel32, version, wintrust, shfolder)
// are found there by name.
UINT GetSystemDirectoryW(LPWSTR buffer, UINT capacity);

// Modules -----------------------------------------------------------------------------------

// "NAME.dll" is the file "libNAME.so" in the same folder; the system libraries are built in.
HMODULE LoadLibraryW(LPCWSTR fileName);
// A module that is loaded already, by its file name; null for the program itself.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
FARPROC GetProcAddress(HMODULE module, LPCSTR name);
BOOL FreeLibrary(HMODULE module);
// The file of a module; null for the program.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD capacity);

// Strings -----------------------------------------------------------------------------------

constexpr UINT CP_ACP = 0;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF8 = 65001;

// The ANSI code pages are UTF-8 here.
int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR source, int sourceLength, LPSTR destination, int capacity,
                        LPCSTR defaultChar, BOOL* usedDefault);
int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR source, int sourceLength, LPWSTR destination, int capacity);
// Case-insensitive comparisons, in the simple (per code unit) folding of Windows.
int _wcsicmp(const WCHAR* a, const WCHAR* b);
int _stricmp(const char* a, const char* b);
int _wcsnicmp(const WCHAR* a, const WCHAR* b, std::size_t count);
std::size_t wcslen16(const WCHAR* text);

// Time --------------------------------------------------------------------------------------

using __time64_t = std::int64_t;
__time64_t _time64(__time64_t* out);
