#include "safelaunch/launchpath.h"

#include "safelaunch/environment.h"
#include "win32/shlwapi.h"

#include <algorithm>
#include <memory>

namespace safelaunch {

namespace {

// Folder plus suffix, both in long form; empty when the base is unknown or the folder is missing.
bool isUnder(const WString& base, const WString& suffix, const WString& path)
{
    if (base.empty() || path.empty())
        return false;
    const WString folder = longPath(base + suffix);
    const WString target = longPath(path);
    if (folder.empty() || target.empty())
        return false;
    return PathIsPrefixW(folder.c_str(), target.c_str()) != FALSE;
}

} // namespace

bool samePath(const WString& a, const WString& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const bool separators = (a[i] == u'\\' || a[i] == u'/') && (b[i] == u'\\' || b[i] == u'/');
        if (a[i] != b[i] && !separators)
            return false;
    }
    return true;
}

WString expandEnvironment(const WString& path)
{
    const DWORD size = ExpandEnvironmentStringsW(path.c_str(), nullptr, 0);
    if (size == 0)
        return {};
    auto buffer = std::make_unique<WCHAR[]>(size);
    if (ExpandEnvironmentStringsW(path.c_str(), buffer.get(), size) == 0)
        return {};
    return WString(buffer.get());
}

WString canonicalizePath(const WString& path)
{
    WString unquoted = path.substr(0, path.find(u'\0'));
    unquoted.erase(std::remove(unquoted.begin(), unquoted.end(), u'"'), unquoted.end());
    std::replace(unquoted.begin(), unquoted.end(), u'/', u'\\');
    WCHAR buffer[MAX_PATH] = {};
    if (!PathCanonicalizeW(buffer, unquoted.c_str()))
        return {};
    return WString(buffer);
}

WString longPath(const WString& path)
{
    constexpr DWORD kCapacity = 512;
    WCHAR buffer[kCapacity] = {};
    const DWORD n = GetLongPathNameW(path.c_str(), buffer, kCapacity);
    if (n == 0 || n >= kCapacity)
        return {};
    return WString(buffer, n);
}

WString normalizeLaunchPath(const WString& path) { return longPath(canonicalizePath(expandEnvironment(path))); }

bool isAbsolutePath(const WString& path) { return !path.empty() && !PathIsRelativeW(path.c_str()); }

WString extensionOf(const WString& path)
{
    WString copy = path;
    PathUnquoteSpacesW(copy.data());
    copy.resize(wcslen16(copy.c_str()));
    // Windows drops dots and blanks at the end of a name: "f.exe." and "f.exe " open as "f.exe".
    while (!copy.empty() && (copy.back() == u'.' || copy.back() == u' '))
        copy.pop_back();
    return PathFindExtensionW(copy.c_str());
}

bool hasExtension(const WString& path, const WString& extension)
{
    return _wcsicmp(extensionOf(path).c_str(), extension.c_str()) == 0;
}

bool fileIsReadable(const WString& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

bool isUnderAddonsDir(const WString& path) { return isUnder(getVidere6Dir(true), u"\\addons", path); }
bool isUnderVidere6Dir(const WString& path) { return isUnder(getVidere6Dir(true), u"", path); }
bool isUnderUtilityDir(const WString& path) { return isUnder(getInstallRoot(true), u"\\utility", path); }
bool isUnderWtoolexDir(const WString& path) { return isUnder(getInstallRoot(true), u"\\wtoolex", path); }
bool isUnderAppDataMakerDir(const WString& path) { return isUnder(getAppDataDir(), u"\\tollbrix", path); }

} // namespace safelaunch
