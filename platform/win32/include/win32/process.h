#pragma once
// Processes, tokens, accounts and snapshots. One user runs here; a test may replace the table of
// processes and accounts that these functions see (win32/testing.h).

#include "win32/kernel.h"

constexpr DWORD TOKEN_ASSIGN_PRIMARY = 0x1;
constexpr DWORD TOKEN_DUPLICATE = 0x2;
constexpr DWORD TOKEN_IMPERSONATE = 0x4;
constexpr DWORD TOKEN_QUERY = 0x8;
constexpr DWORD TOKEN_READ = 0x20008;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x400;
constexpr DWORD SYNCHRONIZE = 0x100000;

enum TOKEN_INFORMATION_CLASS { TokenUser = 1 };

struct SID_AND_ATTRIBUTES
{
    PSID Sid;
    DWORD Attributes;
};
struct TOKEN_USER
{
    SID_AND_ATTRIBUTES User;
};

HANDLE GetCurrentProcess();
HANDLE GetCurrentThread();
DWORD GetCurrentProcessId();
HANDLE OpenProcess(DWORD access, BOOL inherit, DWORD processId);
BOOL OpenProcessToken(HANDLE process, DWORD access, HANDLE* token);
BOOL OpenThreadToken(HANDLE thread, DWORD access, BOOL openAsSelf, HANDLE* token);
BOOL GetTokenInformation(HANDLE token, TOKEN_INFORMATION_CLASS kind, LPVOID buffer, DWORD length, DWORD* needed);
BOOL IsValidSid(PSID sid);
BOOL EqualSid(PSID a, PSID b);
// Makes the calling thread act as the token's user until RevertToSelf.
BOOL ImpersonateLoggedOnUser(HANDLE token);
BOOL RevertToSelf();
BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId);

constexpr DWORD TH32CS_SNAPPROCESS = 0x2;
struct PROCESSENTRY32W
{
    DWORD dwSize;
    DWORD cntUsage;
    DWORD th32ProcessID;
    ULONGLONG th32DefaultHeapID;
    DWORD th32ModuleID;
    DWORD cntThreads;
    DWORD th32ParentProcessID;
    LONG pcPriClassBase;
    DWORD dwFlags;
    WCHAR szExeFile[MAX_PATH];
};
HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
BOOL Process32FirstW(HANDLE snapshot, PROCESSENTRY32W* entry);
BOOL Process32NextW(HANDLE snapshot, PROCESSENTRY32W* entry);
