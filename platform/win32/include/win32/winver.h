#pragma once
// File version resources: the RT_VERSION resource of a PE image. The functions live in the built-in
// system library "version.dll" and are reached through GetProcAddress, as on Windows.

#include "win32/kernel.h"

struct VS_FIXEDFILEINFO
{
    DWORD dwSignature; // 0xFEEF04BD
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};

using GetFileVersionInfoSizeW_t = DWORD (*)(LPCWSTR path, DWORD* handle);
using GetFileVersionInfoW_t = BOOL (*)(LPCWSTR path, DWORD handle, DWORD size, LPVOID data);
using VerQueryValueW_t = BOOL (*)(LPCVOID block, LPCWSTR subBlock, LPVOID* buffer, UINT* length);

constexpr WORD HIWORD(DWORD value) { return WORD(value >> 16); }
constexpr WORD LOWORD(DWORD value) { return WORD(value & 0xFFFF); }
