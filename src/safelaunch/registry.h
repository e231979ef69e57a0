#pragma once
// Registry readers for the gate: strings from the interactive user's hive or the current user's,
// falling back to the machine's, and product switches cached for the process.

#include "safelaunch/wstring.h"
#include "win32/winreg.h"

#include <vector>

namespace qmrlite::product {

// The address of a product switch: a hive and the keys below "SOFTWARE".
struct QMRRegInfo
{
    std::uint32_t machineWide = 0; // 0: HKEY_CURRENT_USER, else HKEY_LOCAL_MACHINE
    std::u16string company;
    std::u16string product;
    std::vector<std::u16string> pathParts;
};

std::u16string regInfoSubkey(const QMRRegInfo& info);
std::string regInfoKey(const QMRRegInfo& info);
bool regInfoLess(const QMRRegInfo& a, const QMRRegInfo& b);

} // namespace qmrlite::product

namespace safelaunch {

WString readRegString(const WString& subkey, const WString& valueName, bool useInteractiveUser);
HRESULT readRegValueString(HKEY hive, const WString& subkey, const WString& valueName, WCHAR* buffer, DWORD capacity);
bool writeRegValueString(HKEY hive, const WString& subkey, const WString& valueName, const WString& value);

// The interactive user's hive, opened once for the process; null when it cannot be opened.
HKEY openInteractiveUserHive();
// The token of the interactive session's shell (explorer.exe), or null.
HANDLE findInteractiveUserToken();

// Acts as the interactive user while it lives, when the process runs as someone else and the
// thread does not impersonate already.
class ImpersonationGuard
{
public:
    ImpersonationGuard();
    ~ImpersonationGuard();
    ImpersonationGuard(const ImpersonationGuard&) = delete;
    ImpersonationGuard& operator=(const ImpersonationGuard&) = delete;
    bool impersonating() const { return m_impersonating; }

private:
    bool m_impersonating = false;
};

// "true" in any case or exactly "1" is on; the first answer, a default included, stands.
bool readProductRegSwitch(const WString& valueName, bool defaultValue, const qmrlite::product::QMRRegInfo& info);

} // namespace safelaunch
