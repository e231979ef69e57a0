#include "gatefixture.h"

#include "safelaunch/registry.h"
#include "win32/process.h"
#include "win32/testing.h"

using namespace safelaunch;
using qmrlite::product::QMRRegInfo;

namespace {

void setString(HKEY hive, const WString& key, const WString& name, const WString& value)
{
    ASSERT_TRUE(writeRegValueString(hive, key, name, value));
}

void setDword(HKEY hive, const WString& key, const WString& name, DWORD value)
{
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(hive, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &k, nullptr), ERROR_SUCCESS);
    RegSetValueExW(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
    RegCloseKey(k);
}

constexpr const char16_t* kKey = u"Software\\Dz\\Test";

} // namespace

TEST_F(GateTest, StringsFallBackToTheMachineHive)
{
    setDword(HKEY_CURRENT_USER, kKey, u"Number", 7);
    setString(HKEY_CURRENT_USER, kKey, u"Empty", u"");
    setString(HKEY_LOCAL_MACHINE, kKey, u"Empty", u"machine");
    setString(HKEY_CURRENT_USER, kKey, u"Both", u"user");
    setString(HKEY_LOCAL_MACHINE, kKey, u"Both", u"machine");
    setString(HKEY_CURRENT_USER, kKey, u"Long", WString(300, u'x'));
    EXPECT_EQ(readRegString(kKey, u"Number", false), u"");
    EXPECT_EQ(readRegString(kKey, u"Empty", false), u"machine");
    EXPECT_EQ(readRegString(kKey, u"Both", true), u"user");
    EXPECT_EQ(readRegString(kKey, u"Long", false), u"");
    EXPECT_EQ(readRegString(u"Software\\Dz\\Missing", u"Both", true), u"");
    // Key names compare without case; the 32-bit view is found when the key lives only there.
    EXPECT_EQ(readRegString(u"SOFTWARE\\dz\\TEST", u"both", false), u"user");
    HKEY k = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Dz\\Old", 0, nullptr, 0, KEY_WRITE | KEY_WOW64_32KEY,
                              nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    WCHAR buffer[260] = {};
    EXPECT_EQ(readRegValueString(HKEY_LOCAL_MACHINE, u"Software\\Dz\\Old", u"none", buffer, 260), E_FAIL);
    setString(HKEY_LOCAL_MACHINE, u"Software\\Dz\\Old", u"v", u"64-bit view");
    EXPECT_EQ(readRegString(u"Software\\Dz\\Old", u"v", false), u"64-bit view");
}

TEST_F(GateTest, InstallRootIsTheProfilesSuite)
{
    EXPECT_EQ(
        QString::fromStdU16String(readRegString(u"Software\\Tollbrix\\Office\\6.0\\Common", u"InstallRoot", true)),
        suite());
}

TEST_F(GateTest, ProductSwitchTextsAndCache)
{
    const QMRRegInfo info{0, u"Dz", u"Switches", {u"a"}};
    const struct
    {
        const char16_t* text;
        bool on;
    } cases[] = {{u"TRUE", true}, {u"true", true}, {u"1", true}, {u" true", false}, {u"01", false}, {u"yes", false}};
    for (const auto& c : cases)
        setString(HKEY_CURRENT_USER, u"SOFTWARE\\Dz\\Switches\\a", c.text, c.text);
    for (const auto& c : cases)
        EXPECT_EQ(readProductRegSwitch(c.text, !c.on, info), c.on) << QString::fromStdU16String(c.text).toStdString();
    // A missing value gives the default, which then stands.
    EXPECT_TRUE(readProductRegSwitch(u"Later", true, info));
    setString(HKEY_CURRENT_USER, u"SOFTWARE\\Dz\\Switches\\a", u"Later", u"0");
    EXPECT_TRUE(readProductRegSwitch(u"Later", true, info));
    // A record without a product reads below the default location, in its own hive.
    setString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Tollbrix\\orvcloud\\usercenter\\funcRegSw", u"Remote", u"1");
    EXPECT_TRUE(readProductRegSwitch(u"Remote", false, {1, u"Dz", u"", {}}));
    EXPECT_FALSE(readProductRegSwitch(u"Remote", false, {0, u"Dz", u"", {}}));
    EXPECT_EQ(qmrlite::product::regInfoKey(info), "/0/SOFTWARE\\Dz\\Switches\\a");
}

TEST_F(GateTest, AnotherUsersProcessReadsTheInteractiveUsersHive)
{
    win32::testing::setSystemAccounts(
        {u"S-1-5-18", 1, {{40, u"explorer.exe", u"S-1-5-21-500", 2}, {41, u"Explorer.EXE", u"S-1-5-21-1001", 1}}});
    HKEY other = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_USERS, u"S-1-5-21-1001\\Software\\Dz\\Test", 0, nullptr, 0, KEY_WRITE, nullptr,
                              &other, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(other);
    setString(HKEY_USERS, u"S-1-5-21-1001\\Software\\Dz\\Test", u"Who", u"interactive");
    setString(HKEY_CURRENT_USER, kKey, u"Who", u"service");
    EXPECT_EQ(readRegString(kKey, u"Who", true), u"interactive");
    EXPECT_EQ(readRegString(kKey, u"Who", false), u"service");
    // The impersonation ended with the call.
    HANDLE token = nullptr;
    EXPECT_FALSE(OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, FALSE, &token));
}

TEST_F(GateTest, TheInteractiveUserItselfDoesNotImpersonate)
{
    win32::testing::setSystemAccounts({u"S-1-5-21-1001", 1, {{41, u"explorer.exe", u"S-1-5-21-1001", 1}}});
    ImpersonationGuard guard;
    EXPECT_FALSE(guard.impersonating());
}

TEST_F(GateTest, AThreadThatImpersonatesKeepsItsOwnUser)
{
    win32::testing::setSystemAccounts(
        {u"S-1-5-18", 1, {{41, u"explorer.exe", u"S-1-5-21-1001", 1}, {42, u"svc", u"S-1-5-21-77", 1}}});
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 42);
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(process, TOKEN_IMPERSONATE, &token));
    ASSERT_TRUE(ImpersonateLoggedOnUser(token));
    setString(HKEY_USERS, u"S-1-5-21-77\\Software\\Dz\\Test", u"Who", u"thread");
    EXPECT_EQ(readRegString(kKey, u"Who", true), u"thread");
    RevertToSelf();
    CloseHandle(token);
    CloseHandle(process);
}
