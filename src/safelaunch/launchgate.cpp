#include "safelaunch/launchgate.h"

#include "safelaunch/launchpath.h"
#include "safelaunch/scenario.h"
#include "safelaunch/trust.h"
#include "win32/shlwapi.h"

namespace safelaunch {

namespace {

// Compared without case, in this order; ".jse" stands twice.
constexpr const char* kRefusedExtensions[] = {
    ".vbs",    ".js",  ".jse",    ".ws",   ".wsc",  ".wsf",  ".wsh",   ".hta", ".htc", ".hlp", ".lnk", ".chm",
    ".html",   ".htm", ".bat",    ".cmd",  ".cab",  ".inf",  ".msi",   ".jar", ".reg", ".scr", ".sct", ".ps1",
    ".ps1xml", ".ps2", ".ps2xml", ".psc1", ".psc2", ".psd1", ".psdm1", ".py",  ".pyc", ".pyo", ".pyw", ".pyz",
    ".pyzw",   ".cpl", ".vbe",    ".jse",  ".com",  ".ocx",  ".sys",   ".drv", ".pif", ".msc",
};
static_assert(std::size(kRefusedExtensions) == 46);

bool isProgramVerb(const WCHAR* verb) { return _wcsicmp(verb, u"open") == 0 || _wcsicmp(verb, u"runas") == 0; }

} // namespace

BOOL safeShellOpen(const WCHAR* path)
{
    SHELLEXECUTEINFOW request{};
    request.cbSize = sizeof(SHELLEXECUTEINFOW);
    request.lpVerb = u"open";
    request.lpFile = path;
    request.nShow = SW_SHOWNORMAL;
    return safeShellExecuteEx(&request);
}

BOOL safeShellExecuteEx(SHELLEXECUTEINFOW* request)
{
    if (!request || request->cbSize != sizeof(SHELLEXECUTEINFOW))
        return FALSE;
    if (request->fMask & (SEE_MASK_IDLIST | 0x8))
        return FALSE;
    if (!request->lpVerb || !*request->lpVerb || !request->lpFile || !*request->lpFile)
        return FALSE;

    // Either the raw name or the normalised one being ".exe" makes it a program: a name that only
    // turns into ".exe" when normalised must not pass as a document.
    const WString judged = normalizeLaunchPath(request->lpFile);
    const bool program =
        isProgramVerb(request->lpVerb) && (hasExtension(request->lpFile, u".exe") || hasExtension(judged, u".exe"));
    if (program ? !isTrustedExecutable(judged) : !isAllowedDocument(judged))
        return FALSE;

    // The shell gets the file that was judged, not a text that could name another one.
    SHELLEXECUTEINFOW granted = *request;
    granted.lpFile = judged.c_str();
    BOOL opened = FALSE;
    {
        ScenarioEnvironmentGuard scenario(u"dEruzRunProcess", granted.lpFile, granted.lpParameters);
        SandboxGuard sandbox(2);
        opened = ShellExecuteExW(&granted);
    }
    request->hInstApp = granted.hInstApp;
    request->hProcess = granted.hProcess;
    return opened;
}

bool isAllowedDocument(const WString& path)
{
    if (path.empty())
        return false;
    const WString p = normalizeLaunchPath(path);
    return isAbsolutePath(p) && fileIsReadable(p) && !hasRefusedExtension(p);
}

bool hasRefusedExtension(const WString& path)
{
    const WString extension = extensionOf(path);
    if (extension.empty())
        return false;
    const int size = WideCharToMultiByte(CP_THREAD_ACP, 0, extension.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return false;
    std::string ansi(std::size_t(size), '\0');
    if (WideCharToMultiByte(CP_THREAD_ACP, 0, extension.c_str(), -1, ansi.data(), size, nullptr, nullptr) <= 0)
        return false;
    for (const char* refused : kRefusedExtensions) {
        if (_stricmp(ansi.c_str(), refused) == 0)
            return true;
    }
    return false;
}

} // namespace safelaunch
