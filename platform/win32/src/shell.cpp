#include "win32/documents.h"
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
    return launcher ? launcher(program, arguments, directory) : startDetached(program, arguments, directory);
}

void setLauncher(Launcher launcher)
{
    std::lock_guard lock(g_launcherMutex);
    g_launcher = std::move(launcher);
}

QString extensionOf(const QString& path)
{
    QString name = path.mid(qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\'))) + 1);
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(' ')))
        name.chop(1);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

bool runsCode(const QString& path)
{
    static const QStringList programs = {
        QStringLiteral("exe"), QStringLiteral("com"), QStringLiteral("bat"),      QStringLiteral("cmd"),
        QStringLiteral("msi"), QStringLiteral("scr"), QStringLiteral("pif"),      QStringLiteral("cpl"),
        QStringLiteral("dll"), QStringLiteral("so"),  QStringLiteral("sh"),       QStringLiteral("bash"),
        QStringLiteral("zsh"), QStringLiteral("csh"), QStringLiteral("ps1"),      QStringLiteral("psm1"),
        QStringLiteral("vbs"), QStringLiteral("vbe"), QStringLiteral("js"),       QStringLiteral("jse"),
        QStringLiteral("wsf"), QStringLiteral("wsh"), QStringLiteral("hta"),      QStringLiteral("py"),
        QStringLiteral("pyw"), QStringLiteral("pl"),  QStringLiteral("rb"),       QStringLiteral("php"),
        QStringLiteral("jar"), QStringLiteral("run"), QStringLiteral("appimage"), QStringLiteral("desktop"),
        QStringLiteral("reg"), QStringLiteral("lnk"), QStringLiteral("inf"),      QStringLiteral("deb"),
    };
    const QString extension = extensionOf(path);
    return !extension.isEmpty() && programs.contains(extension, Qt::CaseInsensitive);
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
        const bool program = win32::extensionOf(path).compare(QLatin1String("exe"), Qt::CaseInsensitive) == 0 &&
                             (verb.compare(QLatin1String("open"), Qt::CaseInsensitive) == 0 ||
                              verb.compare(QLatin1String("runas"), Qt::CaseInsensitive) == 0);
        if (program) {
            const QStringList arguments = QProcess::splitCommand(toQString(info->lpParameters));
            if (!win32::launchDetached(target.absoluteFilePath(), arguments, directory))
                return refuse(info, ERROR_ACCESS_DENIED);
            info->hInstApp = instanceResult(42);
            return TRUE;
        }
        // The desktop's opener would run a launcher, a script or a program, whatever the verb: it
        // is handed a document alone, by the name of the file itself.
        QString document;
        if (!win32::reachDocument(path, document))
            return refuse(info, ERROR_ACCESS_DENIED);
        path = document;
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
