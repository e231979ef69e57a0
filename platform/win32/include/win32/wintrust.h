#pragma once
// Authenticode verification. WinVerifyTrust lives in the built-in system library "wintrust.dll"
// and is reached through GetProcAddress. It checks a PE image's digest against its PKCS #7
// signature, the signature itself and the chain to the roots kept in the profile
// ("trust/roots", PEM files).

#include "win32/kernel.h"

struct WINTRUST_FILE_INFO
{
    DWORD cbStruct;
    LPCWSTR pcwszFilePath;
    HANDLE hFile;
    const GUID* pgKnownSubject;
};
static_assert(sizeof(WINTRUST_FILE_INFO) == 32);

struct WINTRUST_DATA
{
    DWORD cbStruct;
    LPVOID pPolicyCallbackData;
    LPVOID pSIPClientData;
    DWORD dwUIChoice;
    DWORD fdwRevocationChecks;
    DWORD dwUnionChoice;
    WINTRUST_FILE_INFO* pFile;
    DWORD dwStateAction;
    HANDLE hWVTStateData;
    WCHAR* pwszURLReference;
    DWORD dwProvFlags;
    DWORD dwUIContext;
};
static_assert(sizeof(WINTRUST_DATA) == 80);

constexpr DWORD WTD_UI_NONE = 2;
constexpr DWORD WTD_REVOKE_NONE = 0;
constexpr DWORD WTD_CHOICE_FILE = 1;
constexpr DWORD WTD_STATEACTION_VERIFY = 1;
constexpr DWORD WTD_STATEACTION_CLOSE = 2;
constexpr DWORD WTD_CACHE_ONLY_URL_RETRIEVAL = 0x1000;

inline constexpr GUID WINTRUST_ACTION_GENERIC_VERIFY_V2 = {
    0x00AAC56B, 0xCD44, 0x11D0, {0x8C, 0xC2, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

constexpr LONG TRUST_E_NOSIGNATURE = LONG(0x800B0100);
constexpr LONG TRUST_E_SUBJECT_FORM_UNKNOWN = LONG(0x800B0003);
constexpr LONG TRUST_E_PROVIDER_UNKNOWN = LONG(0x800B0001);
constexpr LONG TRUST_E_ACTION_UNKNOWN = LONG(0x800B0002);
constexpr LONG TRUST_E_BAD_DIGEST = LONG(0x80096010);
constexpr LONG TRUST_E_CERT_SIGNATURE = LONG(0x80096004);
constexpr LONG CERT_E_UNTRUSTEDROOT = LONG(0x800B0109);

using WinVerifyTrust_t = LONG (*)(HWND window, GUID* action, LPVOID data);
