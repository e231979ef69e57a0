#include "win32/launcher.h"
#include "win32/shellapi.h"

#include "builtins.h"
#include "kernel_internal.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <mutex>

using namespace win32::kernel;

namespace {

HMODULE instanceResult(DWORD value) { return reinterpret_cast<HMODULE>(std::uintptr_t(value)); }

BOOL refuse(SHELLEXECUTEINFOW* info, DWORD error)
{
    info->hInstApp = instanceResult(error == ERROR_FILE_NOT_FOUND ? 2 : error == ERROR_NO_ASSOCIATION ? 31 : 5);
    SetLastError(error);
    return FALSE;
}

std::mutex g_launcherMutex;
win32::Launcher g_launcher;

} // namespace

namespace win32 {

bool launchDetached(const QString& program, const QStringList& arguments, const QString& directory)
{
    Launcher launcher;
    {
        std::lock_guard lock(g_launcherMutex);
        launcher = g_launcher;
    }
    return launcher ? launcher(program, arguments, directory) : QProcess::startDetached(program, arguments, directory);
}

void setLauncher(Launcher launcher)
{
    std::lock_guard lock(g_launcherMutex);
    g_launcher = std::move(launcher);
}

} // namespace win32

BOOL ShellExecuteExW(SHELLEXECUTEINFOW* info)
{
    if (!info || info->cbSize != sizeof(SHELLEXECUTEINFOW)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    QString file = toQString(info->lpFile);
    if (file.size() >= 2 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
        file = file.mid(1, file.size() - 2);
    if (file.isEmpty())
        return refuse(info, ERROR_FILE_NOT_FOUND);
    const QString verb = info->lpVerb && *info->lpVerb ? toQString(info->lpVerb) : QStringLiteral("open");
    const QString directory = fileSystemPath(info->lpDirectory);
    const bool address = file.contains(QLatin1String("://"));
    QString path = address ? file : fileSystemPath(file.toStdU16String().c_str());
    if (!address && QDir::isRelativePath(path) && !directory.isEmpty())
        path = QDir(directory).filePath(path);

    if (!address) {
        const QFileInfo target(path);
        if (!target.exists())
            return refuse(info, ERROR_FILE_NOT_FOUND);
        if (target.suffix().compare(QLatin1String("desktop"), Qt::CaseInsensitive) == 0)
            return refuse(info, ERROR_ACCESS_DENIED);
        const bool program = target.suffix().compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0 &&
                             (verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0 ||
                              verb.compare(QLatin1String("runas"), Qt::CaseInsensitive) == 0);
        if (program) {
            const QStringList arguments = QProcess::splitCommand(toQString(info->lpParameters));
            if (!win32::launchDetached(target.absoluteFilePath(), arguments, directory))
                return refuse(info, ERROR_ACCESS_DENIED);
            info->hInstApp = instanceResult(42);
            return TRUE;
        }
    }
    if (!win32::launchDetached(QStringLiteral("xdg-open"), {path}))
        return refuse(info, ERROR_NO_ASSOCIATION);
    info->hInstApp = instanceResult(42);
    return TRUE;
}

namespace win32::builtin {

HRESULT SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path)
{
    if (!path)
        return E_INVALIDARG;
    QString value;
    if (folder == CSIDL_APPDATA)
        value =
            qEnvironmentVariable("APPDATA", QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
    else if (folder == CSIDL_LOCAL_APPDATA)
        value =
            qEnvironmentVariable("LOCALAPPDATA", QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    else
        return E_INVALIDARG;
    const std::u16string text = toU16(value);
    if (text.empty() || text.size() + 1 > MAX_PATH)
        return E_FAIL;
    copyOut(text, path, MAX_PATH);
    return S_OK;
}

LONG GetCurrentPackageFamilyName(UINT*, LPWSTR) { return LONG(APPMODEL_ERROR_NO_PACKAGE); }

} // namespace win32::builtin
