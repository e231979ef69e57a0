#include "safelaunch/registry.h"

#include "win32/process.h"

#include <map>
#include <memory>
#include <mutex>

namespace qmrlite::product {

std::u16string regInfoSubkey(const QMRRegInfo& info)
{
    std::u16string key = u"SOFTWARE\\" + info.company + u"\\" + info.product;
    for (const std::u16string& part : info.pathParts)
        key += u"\\" + part;
    return key;
}

std::string regInfoKey(const QMRRegInfo& info)
{
    // Appended piece by piece: GCC 12 at -O3 misreads "/" + std::to_string(...) as an overlapping copy.
    std::string key = "/";
    key += std::to_string(info.machineWide);
    key += '/';
    const std::u16string subkey = regInfoSubkey(info);
    const int n = WideCharToMultiByte(CP_UTF8, 0, subkey.c_str(), int(subkey.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(std::size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, subkey.c_str(), int(subkey.size()), bytes.data(), n, nullptr, nullptr);
    return key + bytes;
}

bool regInfoLess(const QMRRegInfo& a, const QMRRegInfo& b) { return regInfoKey(a) < regInfoKey(b); }

} // namespace qmrlite::product

namespace safelaunch {

using qmrlite::product::QMRRegInfo;

namespace {

constexpr DWORD kBufferLength = 260;

struct HandleCloser
{
    void operator()(HANDLE h) const
    {
        if (h && h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    }
};
using ScopedHandle = std::unique_ptr<void, HandleCloser>;

struct KeyCloser
{
    void operator()(HKEY key) const { RegCloseKey(key); }
};
using ScopedKey = std::unique_ptr<HKEY__, KeyCloser>;

// The TokenUser of a token, kept in its own buffer.
std::unique_ptr<BYTE[]> tokenUser(HANDLE token)
{
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    auto buffer = std::make_unique<BYTE[]>(size);
    if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        return {};
    return buffer;
}

PSID sidOf(const std::unique_ptr<BYTE[]>& user)
{
    return user ? reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid : nullptr;
}

const QMRRegInfo& defaultRegInfo()
{
    static const QMRRegInfo info{0, u"Tollbrix", u"orvcloud", {u"usercenter", u"funcRegSw"}};
    return info;
}

struct SwitchCache
{
    std::mutex mutex;
    std::map<std::string, std::map<std::u16string, bool>> values;
};

SwitchCache* switchCache()
{
    static SwitchCache cache;
    return &cache;
}

} // namespace

WString readRegString(const WString& subkey, const WString& valueName, bool useInteractiveUser)
{
    WCHAR buffer[kBufferLength] = {};
    HKEY first = useInteractiveUser ? openInteractiveUserHive() : HKEY_CURRENT_USER;
    if (readRegValueString(first, subkey, valueName, buffer, kBufferLength) == S_OK && buffer[0])
        return buffer;
    std::fill(std::begin(buffer), std::end(buffer), WCHAR(0));
    if (readRegValueString(HKEY_LOCAL_MACHINE, subkey, valueName, buffer, kBufferLength) == S_OK)
        return buffer;
    return {};
}

HRESULT readRegValueString(HKEY hive, const WString& subkey, const WString& valueName, WCHAR* buffer, DWORD capacity)
{
    if (!hive || !buffer || capacity == 0)
        return E_FAIL;
    HKEY opened = nullptr;
    if (RegOpenKeyExW(hive, subkey.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS &&
        RegOpenKeyExW(hive, subkey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &opened) != ERROR_SUCCESS &&
        RegOpenKeyExW(hive, subkey.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &opened) != ERROR_SUCCESS)
        return E_FAIL;
    ScopedKey key(opened);
    DWORD type = REG_NONE;
    DWORD size = capacity * sizeof(WCHAR);
    const LSTATUS status =
        RegQueryValueExW(key.get(), valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        return E_FAIL;
    // A text that fills the buffer without its NUL does not fit.
    const DWORD length = size / sizeof(WCHAR);
    if (length >= capacity && buffer[capacity - 1] != 0)
        return E_FAIL;
    if (length < capacity)
        buffer[length] = 0;
    return S_OK;
}

bool writeRegValueString(HKEY hive, const WString& subkey, const WString& valueName, const WString& value)
{
    HKEY created = nullptr;
    if (!hive || RegCreateKeyExW(hive, subkey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                 &created, nullptr) != ERROR_SUCCESS)
        return false;
    ScopedKey key(created);
    return RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          DWORD((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

HANDLE findInteractiveUserToken()
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session) || session == DWORD(-1))
        return nullptr;
    ScopedHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (snapshot.get() == INVALID_HANDLE_VALUE)
        return nullptr;
    std::vector<DWORD> shells;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (_wcsicmp(entry.szExeFile, u"explorer.exe") == 0)
            shells.push_back(entry.th32ProcessID);
    }
    for (DWORD id : shells) {
        DWORD processSession = 0;
        if (!ProcessIdToSessionId(id, &processSession) || processSession != session)
            continue;
        ScopedHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id));
        if (!process)
            continue;
        HANDLE token = nullptr;
        if (OpenProcessToken(process.get(), TOKEN_ASSIGN_PRIMARY | TOKEN_DUPLICATE | TOKEN_IMPERSONATE | TOKEN_QUERY,
                             &token))
            return token;
    }
    return nullptr;
}

ImpersonationGuard::ImpersonationGuard()
{
    HANDLE threadToken = nullptr;
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &threadToken)) {
        CloseHandle(threadToken); // the thread acts as someone already
        return;
    }
    if (GetLastError() != ERROR_NO_TOKEN)
        return;
    ScopedHandle interactive(findInteractiveUserToken());
    if (!interactive)
        return;
    HANDLE processToken = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_READ, &processToken))
        return;
    ScopedHandle own(processToken);
    const auto theirs = tokenUser(interactive.get());
    const auto ours = tokenUser(own.get());
    if (theirs && ours && IsValidSid(sidOf(theirs)) && IsValidSid(sidOf(ours)) && EqualSid(sidOf(theirs), sidOf(ours)))
        return;
    m_impersonating = ImpersonateLoggedOnUser(interactive.get()) != FALSE;
}

ImpersonationGuard::~ImpersonationGuard()
{
    if (m_impersonating)
        RevertToSelf();
}

HKEY openInteractiveUserHive()
{
    static HKEY hive = nullptr;
    if (hive)
        return hive;
    ImpersonationGuard guard;
    HKEY opened = nullptr;
    if (RegOpenCurrentUser(KEY_ALL_ACCESS, &opened) == ERROR_SUCCESS)
        hive = opened;
    return hive;
}

bool readProductRegSwitch(const WString& valueName, bool defaultValue, const QMRRegInfo& info)
{
    SwitchCache* cache = switchCache();
    if (!cache)
        return defaultValue;
    const std::string key = qmrlite::product::regInfoKey(info);
    {
        std::lock_guard lock(cache->mutex);
        const auto record = cache->values.find(key);
        if (record != cache->values.end()) {
            const auto value = record->second.find(valueName);
            if (value != record->second.end())
                return value->second;
        }
    }
    QMRRegInfo address = info;
    if (address.company.empty() || address.product.empty()) {
        address.company = defaultRegInfo().company;
        address.product = defaultRegInfo().product;
        address.pathParts = defaultRegInfo().pathParts;
    }
    WCHAR buffer[kBufferLength] = {};
    bool result = defaultValue;
    if (readRegValueString(info.machineWide ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER,
                           qmrlite::product::regInfoSubkey(address), valueName, buffer, kBufferLength) == S_OK &&
        buffer[0])
        result = _wcsicmp(buffer, u"true") == 0 || WString(buffer) == u"1";
    std::lock_guard lock(cache->mutex);
    cache->values[key][valueName] = result;
    return result;
}

} // namespace safelaunch
