#pragma once
// What a test may replace: the accounts and processes that tokens and snapshots report. By
// default the process runs as the machine's one user in session 1 and sees its own processes.

#include "win32/types.h"

#include <string>
#include <vector>

namespace win32::testing {

struct ProcessRecord
{
    DWORD id;
    std::u16string image; // "explorer.exe"
    std::u16string user;  // the account's SID text, such as "S-1-5-21-1000"
    DWORD session;
};

struct SystemAccounts
{
    std::u16string processUser;
    DWORD processSession = 1;
    std::vector<ProcessRecord> processes;
};

void setSystemAccounts(const SystemAccounts& accounts);

} // namespace win32::testing
