// The system half of the win32 layer: path functions, the environment, the registry kept in a
// state folder, modules and hashing.

#include "win32/shlwapi.h"
#include "win32/system.h"
#include "win32/wincrypt.h"
#include "win32/winreg.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

#include <sys/mount.h>

namespace {

std::u16string canonical(const char16_t* in)
{
    WCHAR out[MAX_PATH] = {};
    return PathCanonicalizeW(out, in) ? std::u16string(out) : u"<failed>";
}

std::u16string expanded(const char16_t* in)
{
    WCHAR out[512] = {};
    return ExpandEnvironmentStringsW(in, out, 512) ? std::u16string(out) : u"<failed>";
}

std::string narrow(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

} // namespace

TEST(Win32Paths, Canonicalize)
{
    const struct
    {
        const char16_t* in;
        const char16_t* out;
    } cases[] = {
        {u"\\a\\b\\..\\c", u"\\a\\c"},
        {u"\\a\\.\\b\\", u"\\a\\b\\"},
        {u"\\..\\..\\x", u"\\x"},
        {u"a\\..\\..\\b", u"b"},
        // '/' is no separator to this function, as on Windows.
        {u"\\a/../b", u"\\a/../b"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(canonical(c.in), c.out) << narrow(c.in);
    EXPECT_EQ(canonical((u"\\" + std::u16string(300, u'a')).c_str()), u"<failed>");
}

// A path that begins with U+FEFF or U+FFFE, or gets to begin with one once its parent steps go,
// is a path like any other: no character is taken for a byte order mark, dropped or byte-swapped.
TEST(Win32Paths, LeadingByteOrderMarksAreCharacters)
{
    EXPECT_EQ(canonical(u"\uFFFE\uFFFF\u0685"), u"\uFFFE\uFFFF\u0685");
    EXPECT_EQ(canonical(u"ix\\..\\\uFFFE\u0685"), u"\uFFFE\u0685");
    EXPECT_EQ(canonical(u"\uFEFF\\a\\..\\b"), u"\uFEFF\\b");
    const std::u16string once = canonical(u"ix\\..\\\uFFFEx");
    EXPECT_EQ(canonical(once.c_str()), once);
}

TEST(Win32Paths, PrefixesExtensionsAndNames)
{
    EXPECT_TRUE(PathIsPrefixW(u"\\a\\videre6", u"\\a\\videre6\\x.exe"));
    EXPECT_TRUE(PathIsPrefixW(u"/a/videre6", u"\\a\\videre6"));
    EXPECT_FALSE(PathIsPrefixW(u"\\a\\videre6", u"\\a\\videre6x\\z.exe"));
    EXPECT_FALSE(PathIsPrefixW(u"\\a\\Videre6", u"\\a\\videre6\\x.exe"));
    EXPECT_FALSE(PathIsPrefixW(u"a", u"\\a\\b"));
    EXPECT_EQ(std::u16string(PathFindExtensionW(u"\\d.x\\file.tar.gz")), u".gz");
    EXPECT_EQ(std::u16string(PathFindExtensionW(u"\\d.x\\file")), u"");
    EXPECT_EQ(std::u16string(PathFindFileNameW(u"/a\\b/c.txt")), u"c.txt");
    WCHAR quoted[] = u"\"\\a b\\c\"";
    PathUnquoteSpacesW(quoted);
    EXPECT_EQ(std::u16string(quoted), u"\\a b\\c");
    EXPECT_TRUE(PathIsRelativeW(u"a\\b"));
    EXPECT_FALSE(PathIsRelativeW(u"/a"));
}

TEST(Win32Environment, UnknownVariablesStayAsWritten)
{
    ::setenv("DZ_W32_A", "alpha", 1);
    ::unsetenv("DZ_W32_NONE");
    EXPECT_EQ(expanded(u"%DZ_W32_A%\\x"), u"alpha\\x");
    EXPECT_EQ(expanded(u"%DZ_W32_NONE%%DZ_W32_A%"), u"%DZ_W32_NONE%alpha");
    EXPECT_EQ(expanded(u"50% of %DZ_W32_A"), u"50% of %DZ_W32_A");
    EXPECT_EQ(ExpandEnvironmentStringsW(u"%DZ_W32_A%", nullptr, 0), 6u); // with the NUL
    ASSERT_TRUE(SetEnvironmentVariableW(u"DZ_W32_B", u"b"));
    EXPECT_STREQ(std::getenv("DZ_W32_B"), "b");
    ASSERT_TRUE(SetEnvironmentVariableW(u"DZ_W32_B", nullptr));
    EXPECT_EQ(std::getenv("DZ_W32_B"), nullptr);
}

TEST(Win32Registry, TypesViewsAndBuffers)
{
    QTemporaryDir state;
    win32::setStateFolder(state.path().toStdU16String());
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Dz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const DWORD number = 42;
    EXPECT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), ERROR_SUCCESS);
    const std::u16string text = u"hello";
    EXPECT_EQ(RegSetValueExW(key, u"T", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), 12), ERROR_SUCCESS);
    RegCloseKey(key);

    // Reopened without case, the values read back with their types; a short buffer says how much.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"software\\dz", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, value = 0, size = 4;
    EXPECT_EQ(RegQueryValueExW(key, u"n", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, 42u);
    WCHAR small[3];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueExW(key, u"T", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              LSTATUS(ERROR_MORE_DATA));
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(RegSetValueExW(key, u"X", 0, REG_SZ, reinterpret_cast<const BYTE*>(u""), 2),
              LSTATUS(ERROR_ACCESS_DENIED));
    RegCloseKey(key);

    // The 32-bit view of the machine's software is a tree of its own.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Dz", 0, KEY_READ | KEY_WOW64_32KEY, &key),
              LSTATUS(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Dz", 0, KEY_READ, &key), LSTATUS(ERROR_FILE_NOT_FOUND));
    win32::setStateFolder({});
}

// On a disk that fills up, every write of the registry leaves a whole file: the new one or the one
// before it, never a part.
TEST(Win32Registry, AFullDiskLeavesTheRegistryWhole)
{
    QTemporaryDir state;
    const QByteArray folder = QFile::encodeName(state.path());
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (not root?): the full disk is not tried";
    win32::setStateFolder(state.path().toStdU16String());
    HKEY key = nullptr;
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Dz", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
        ERROR_SUCCESS);
    const std::u16string big(40000, u'x');
    for (int i = 0; i < 10; ++i) {
        const std::u16string name = u"v" + std::u16string(1, char16_t(u'0' + i));
        RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(big.c_str()),
                       DWORD((big.size() + 1) * 2));
        QFile file(state.path() + "/registry.json");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << i;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        EXPECT_TRUE(document.isObject()) << "after value " << i << ": " << file.size() << " bytes, not whole";
    }
    RegCloseKey(key);
    win32::setStateFolder({});
    ::umount(folder.constData());
}

TEST(Win32Modules, SystemLibrariesAreBuiltIn)
{
    WCHAR folder[MAX_PATH];
    const std::u16string system(folder, GetSystemDirectoryW(folder, MAX_PATH));
    ASSERT_FALSE(system.empty());
    HMODULE version = LoadLibraryW((system + u"\\VERSION.dll").c_str());
    ASSERT_NE(version, nullptr);
    EXPECT_NE(GetProcAddress(version, "GetFileVersionInfoW"), nullptr);
    EXPECT_EQ(GetProcAddress(version, "Nothing"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
    EXPECT_EQ(LoadLibraryW(u"\\elsewhere\\version.dll"), nullptr); // only from the system folder
    EXPECT_NE(GetModuleHandleW(u"kernel32"), nullptr);
    // "NAME.dll" is the loaded "libNAME.so".
    HMODULE self = GetModuleHandleW(u"win32.dll");
    ASSERT_NE(self, nullptr);
    WCHAR file[MAX_PATH];
    const std::u16string path(file, GetModuleFileNameW(self, file, MAX_PATH));
    EXPECT_EQ(path.substr(path.size() - 12), u"/libwin32.so");
    EXPECT_EQ(GetModuleHandleW(u"never-loaded.dll"), nullptr);
}

TEST(Win32Crypt, Sha256InBlocks)
{
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ASSERT_TRUE(CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT));
    ASSERT_TRUE(CryptCreateHash(provider, CALG_SHA_256, 0, 0, &hash));
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("a"), 1, 0));
    EXPECT_TRUE(CryptHashData(hash, reinterpret_cast<const BYTE*>("bc"), 2, 0));
    DWORD size = 0, length = sizeof size;
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &length, 0));
    EXPECT_EQ(size, 32u);
    BYTE digest[32];
    ASSERT_TRUE(CryptGetHashParam(hash, HP_HASHVAL, digest, &size, 0));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(digest), 32).toHex(),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    CryptDestroyHash(hash);
    CryptReleaseContext(provider, 0);
}
