#include "win32/process.h"

#include "kernel_internal.h"
#include "win32/testing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>
#include <mutex>
#include <optional>
#include <unistd.h>

using namespace win32::kernel;
using win32::testing::ProcessRecord;
using win32::testing::SystemAccounts;

namespace {

// A SID here is its text, behind a tag that tells it from other memory.
struct Sid
{
    static constexpr std::uint32_t kTag = 0x53494431; // "SID1"
    std::uint32_t tag = kTag;
    char16_t text[64] = {};
};

std::u16string userSid(uid_t uid) { return QStringLiteral("S-1-5-21-%1").arg(uid).toStdU16String(); }

SystemAccounts systemAccounts()
{
    SystemAccounts accounts;
    accounts.processUser = userSid(::getuid());
    const QString self = QString::number(::getpid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const DWORD id = pid.toUInt(&numeric);
        if (!numeric)
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString image = QString::fromUtf8(comm.readAll()).trimmed();
        const uid_t owner = QFileInfo(QStringLiteral("/proc/") + pid).ownerId();
        accounts.processes.push_back({id, image.toStdU16String(), userSid(owner), 1});
    }
    return accounts;
}

std::mutex g_mutex;
std::optional<SystemAccounts> g_replaced;
thread_local std::u16string t_impersonated;

SystemAccounts current()
{
    std::lock_guard lock(g_mutex);
    return g_replaced ? *g_replaced : systemAccounts();
}

struct Process : Object
{
    ProcessRecord record;
};

struct Token : Object
{
    std::u16string user;
};

struct Snapshot : Object
{
    std::vector<ProcessRecord> processes;
    std::size_t next = 0;
};

HANDLE newToken(const std::u16string& user)
{
    auto* token = new Token;
    token->user = user;
    return static_cast<Object*>(token);
}

bool fill(Snapshot* snapshot, PROCESSENTRY32W* entry)
{
    if (!snapshot || !entry || entry->dwSize < sizeof(PROCESSENTRY32W) ||
        snapshot->next >= snapshot->processes.size()) {
        SetLastError(18); // ERROR_NO_MORE_FILES
        return false;
    }
    const ProcessRecord& record = snapshot->processes[snapshot->next++];
    const DWORD size = entry->dwSize;
    std::memset(entry, 0, sizeof(*entry));
    entry->dwSize = size;
    entry->th32ProcessID = record.id;
    const std::size_t n = std::min<std::size_t>(record.image.size(), MAX_PATH - 1);
    std::copy_n(record.image.begin(), n, entry->szExeFile);
    return true;
}

} // namespace

namespace win32::testing {
void setSystemAccounts(const SystemAccounts& accounts)
{
    std::lock_guard lock(g_mutex);
    g_replaced = accounts;
}
} // namespace win32::testing

namespace win32::kernel {
// The user whose hive is the thread's current user's.
std::u16string threadUser() { return t_impersonated.empty() ? current().processUser : t_impersonated; }
std::u16string processUser() { return current().processUser; }
} // namespace win32::kernel

DWORD GetCurrentProcessId() { return DWORD(::getpid()); }

HANDLE OpenProcess(DWORD, BOOL, DWORD processId)
{
    for (const ProcessRecord& record : current().processes) {
        if (record.id == processId) {
            auto* process = new Process;
            process->record = record;
            return static_cast<Object*>(process);
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
}

BOOL OpenProcessToken(HANDLE process, DWORD, HANDLE* token)
{
    if (!token)
        return FALSE;
    if (process == GetCurrentProcess()) {
        *token = newToken(current().processUser);
        return TRUE;
    }
    Process* p = object<Process>(process);
    if (!p) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    *token = newToken(p->record.user);
    return TRUE;
}

BOOL OpenThreadToken(HANDLE thread, DWORD, BOOL, HANDLE* token)
{
    if (!token || thread != GetCurrentThread()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (t_impersonated.empty()) {
        SetLastError(ERROR_NO_TOKEN);
        return FALSE;
    }
    *token = newToken(t_impersonated);
    return TRUE;
}

BOOL GetTokenInformation(HANDLE handle, TOKEN_INFORMATION_CLASS kind, LPVOID buffer, DWORD length, DWORD* needed)
{
    Token* token = object<Token>(handle);
    if (!token || kind != TokenUser) {
        SetLastError(token ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    constexpr DWORD size = sizeof(TOKEN_USER) + sizeof(Sid);
    if (needed)
        *needed = size;
    if (!buffer || length < size) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    auto* user = static_cast<TOKEN_USER*>(buffer);
    auto* sid = new (static_cast<BYTE*>(buffer) + sizeof(TOKEN_USER)) Sid;
    std::copy_n(token->user.begin(), std::min<std::size_t>(token->user.size(), 63), sid->text);
    user->User.Sid = sid;
    user->User.Attributes = 0;
    return TRUE;
}

BOOL IsValidSid(PSID sid) { return sid && static_cast<Sid*>(sid)->tag == Sid::kTag && static_cast<Sid*>(sid)->text[0]; }

BOOL EqualSid(PSID a, PSID b)
{
    if (!IsValidSid(a) || !IsValidSid(b))
        return FALSE;
    return std::u16string(static_cast<Sid*>(a)->text) == std::u16string(static_cast<Sid*>(b)->text);
}

BOOL ImpersonateLoggedOnUser(HANDLE handle)
{
    Token* token = object<Token>(handle);
    if (!token) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    t_impersonated = token->user;
    return TRUE;
}

BOOL RevertToSelf()
{
    t_impersonated.clear();
    return TRUE;
}

BOOL ProcessIdToSessionId(DWORD processId, DWORD* sessionId)
{
    if (!sessionId)
        return FALSE;
    const SystemAccounts accounts = current();
    if (processId == GetCurrentProcessId()) {
        *sessionId = accounts.processSession;
        return TRUE;
    }
    for (const ProcessRecord& record : accounts.processes) {
        if (record.id == processId) {
            *sessionId = record.session;
            return TRUE;
        }
    }
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
}

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD)
{
    if (!(flags & TH32CS_SNAPPROCESS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    auto* snapshot = new Snapshot;
    snapshot->processes = current().processes;
    return static_cast<Object*>(snapshot);
}

BOOL Process32FirstW(HANDLE handle, PROCESSENTRY32W* entry)
{
    Snapshot* snapshot = object<Snapshot>(handle);
    if (snapshot)
        snapshot->next = 0;
    return fill(snapshot, entry);
}

BOOL Process32NextW(HANDLE handle, PROCESSENTRY32W* entry) { return fill(object<Snapshot>(handle), entry); }
