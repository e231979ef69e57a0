#include "safelaunch/environment.h"

#include "safelaunch/registry.h"
#include "win32/shellapi.h"
#include "win32/shlwapi.h"
#include "win32/winver.h"

#include <cstdio>
#include <memory>

namespace safelaunch {

namespace {

constexpr const char16_t* kCommonKey = u"Software\\Tollbrix\\Office\\6.0\\Common";
constexpr const char16_t* kUwpKey = u"Software\\Tollbrix\\Office\\6.0\\Common\\uwp";

// The text before the last separator; a text without one stays whole.
WString parentOf(const WString& path)
{
    const std::size_t cut = lastSeparator(path);
    return cut == WString::npos ? path : path.substr(0, cut);
}

WString hostExePath()
{
    WCHAR buffer[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    return n ? WString(buffer, n) : WString();
}

struct VersionFunctions
{
    std::once_flag once;
    GetFileVersionInfoSizeW_t size = nullptr;
    GetFileVersionInfoW_t info = nullptr;
    VerQueryValueW_t query = nullptr;
};

VersionFunctions& versionFunctions()
{
    static VersionFunctions functions;
    std::call_once(functions.once, [] {
        if (HMODULE version = loadVersionLibrary()) {
            functions.size =
                reinterpret_cast<GetFileVersionInfoSizeW_t>(GetProcAddress(version, "GetFileVersionInfoSizeW"));
            functions.info = reinterpret_cast<GetFileVersionInfoW_t>(GetProcAddress(version, "GetFileVersionInfoW"));
            functions.query = reinterpret_cast<VerQueryValueW_t>(GetProcAddress(version, "VerQueryValueW"));
        }
    });
    return functions;
}

LazyLibrary& packagingLibrary()
{
    static LazyLibrary library(getVidere6Dir(true) + u"\\paxbridge.dll");
    return library;
}

} // namespace

WString getHostExeDir()
{
    const WString path = hostExePath();
    const std::size_t cut = lastSeparator(path);
    return cut == WString::npos ? WString() : path.substr(0, cut);
}

WString getInstallRoot(bool useInteractiveUser)
{
    return readRegString(kCommonKey, u"InstallRoot", useInteractiveUser);
}

WString getVidere6Dir(bool useInteractiveUser)
{
    WString host = getHostExeDir();
    if (!host.empty() && PathFileExistsW((host + u"\\tbx.dll").c_str()))
        return host;
    WString root = getInstallRoot(useInteractiveUser);
    if (root.empty() || !PathFileExistsW(root.c_str()))
        root = readRegString(u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tollbrix Office",
                             u"LocationRoot", useInteractiveUser);
    if (!root.empty() && PathFileExistsW(root.c_str()))
        return root + u"\\videre6";
    const WString exe = hostExePath();
    const std::size_t cut = lastSeparator(exe);
    if (cut != WString::npos && exe.substr(cut + 1) == u"tbxlaunch.exe") {
        WString folder = exe.substr(0, cut) + u"\\" + getFileVersionString(exe) + u"\\videre6";
        if (PathFileExistsW(folder.c_str()))
            return folder;
    }
    return {};
}

WString getLauncherPath() { return parentOf(parentOf(getVidere6Dir(true))) + u"\\tbxlaunch.exe"; }

WString getSystemDir()
{
    WCHAR buffer[MAX_PATH] = {};
    const UINT n = GetSystemDirectoryW(buffer, MAX_PATH);
    return n && n < MAX_PATH ? WString(buffer, n) : WString();
}

HMODULE loadVersionLibrary()
{
    static HMODULE module = nullptr;
    if (!module)
        module = LoadLibraryW((getSystemDir() + u"\\version.dll").c_str());
    return module;
}

WString getFileVersionString(const WString& path)
{
    VersionFunctions& f = versionFunctions();
    if (!f.size || !f.info || !f.query)
        return {};
    DWORD handle = 0;
    const DWORD size = f.size(path.c_str(), &handle);
    if (size == 0)
        return {};
    auto block = std::make_unique<BYTE[]>(size);
    if (!f.info(path.c_str(), 0, size, block.get()))
        return {};
    void* fixed = nullptr;
    UINT length = 0;
    if (!f.query(block.get(), u"\\", &fixed, &length) || !fixed)
        return {};
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(fixed);
    char text[MAX_PATH];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", HIWORD(info->dwFileVersionMS), LOWORD(info->dwFileVersionMS),
                  HIWORD(info->dwFileVersionLS), LOWORD(info->dwFileVersionLS));
    return WString(text, text + std::char_traits<char>::length(text));
}

bool isPackagedApp()
{
    static const bool packaged = [] {
        HMODULE kernel = GetModuleHandleW(u"kernel32");
        auto entry =
            kernel
                ? reinterpret_cast<GetCurrentPackageFamilyName_t>(GetProcAddress(kernel, "GetCurrentPackageFamilyName"))
                : nullptr;
        UINT length = 0;
        return entry && entry(&length, nullptr) == LONG(ERROR_INSUFFICIENT_BUFFER);
    }();
    return packaged;
}

WString getPackagedAppDataPath(bool refresh)
{
    static WString cache;
    const bool wasEmpty = cache.empty();
    if (wasEmpty)
        cache = readRegString(kUwpKey, u"Appdata", true);
    if ((wasEmpty && cache.empty()) || refresh) {
        using AppDataPath = const WCHAR* (*)(int);
        if (auto entry = reinterpret_cast<AppDataPath>(packagingLibrary().proc("appDataPath"))) {
            if (const WCHAR* path = entry(0))
                cache = path;
        }
    }
    if (refresh)
        writeRegValueString(openInteractiveUserHive(), kUwpKey, u"Appdata", cache);
    return cache;
}

WString getAppDataDir()
{
    static WString cache;
    if (!cache.empty())
        return cache;
    if (HMODULE shfolder = LoadLibraryW((getSystemDir() + u"\\SHFolder.dll").c_str())) {
        auto entry = reinterpret_cast<SHGetFolderPathW_t>(GetProcAddress(shfolder, "SHGetFolderPathW"));
        WCHAR buffer[MAX_PATH] = {};
        const bool found = entry && entry(nullptr, CSIDL_APPDATA, nullptr, 0, buffer) == S_OK;
        FreeLibrary(shfolder);
        if (found) {
            cache = buffer;
            return cache;
        }
    }
    if (isPackagedApp())
        cache = getPackagedAppDataPath(false);
    return cache;
}

FARPROC LazyLibrary::proc(const char* name)
{
    std::lock_guard lock(m_mutex);
    const auto known = m_entries.find(name);
    if (known != m_entries.end())
        return known->second;
    if (!m_module) {
        m_module = LoadLibraryW(m_path.empty() ? u"paxbridge.dll" : m_path.c_str());
        if (!m_module)
            return nullptr;
    }
    FARPROC entry = GetProcAddress(m_module, name);
    m_entries.emplace(name, entry);
    return entry;
}

} // namespace safelaunch
