#pragma once
// Where the suite lives: its program folder (videre6), install root, launcher and the user's
// application data, with file versions and system libraries.

#include "safelaunch/wstring.h"

#include <map>
#include <mutex>
#include <string>

namespace safelaunch {

WString getVidere6Dir(bool useInteractiveUser);
WString getInstallRoot(bool useInteractiveUser);
WString getLauncherPath();
WString getHostExeDir();
WString getAppDataDir();
bool isPackagedApp();
WString getPackagedAppDataPath(bool refresh);
WString getFileVersionString(const WString& path);
WString getSystemDir();
HMODULE loadVersionLibrary();

// A library loaded on first use, with its entries resolved once by name.
class LazyLibrary
{
public:
    explicit LazyLibrary(WString path) : m_path(std::move(path)) {}
    FARPROC proc(const char* name);

private:
    std::mutex m_mutex;
    HMODULE m_module = nullptr;
    WString m_path; // empty: the bare name "paxbridge.dll"
    std::map<std::string, FARPROC> m_entries;
};

} // namespace safelaunch
