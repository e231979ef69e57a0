#include "dorodaz/profile.h"

#include "win32/system.h"
#include "win32/winreg.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace dorodaz {

namespace {
QString g_path;

constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The registry names the suite's install root, the profile's "suite" folder, unless it names one.
void registerInstallRoot(const QString& root)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tollbrix\\Office\\6.0\\Common", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    if (RegQueryValueExW(key, u"InstallRoot", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        const QString value = root + QStringLiteral("/suite");
        RegSetValueExW(key, u"InstallRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.utf16()),
                       DWORD((value.size() + 1) * 2));
    }
    RegCloseKey(key);
}
} // namespace

QString KProfile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dorodaz");
}

bool KProfile::open(const QString& path)
{
    const QString root = QDir(path.isEmpty() ? defaultPath() : path).absolutePath();
    if (!QDir().mkpath(root) || !QFile::setPermissions(root, kPrivateDir))
        return false;
    for (const char* sub : {"logs", "data", "cloud", "suite", "usage", "trust/roots"}) {
        if (!QDir(root).mkpath(QLatin1String(sub)))
            return false;
    }
    g_path = root;
    win32::setStateFolder(root.toStdU16String());
    registerInstallRoot(root);
    // The user's settings files, native and INI alike, live in the profile too.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, root + QStringLiteral("/settings"));
    return true;
}

bool KProfile::isOpen() { return !g_path.isEmpty(); }
QString KProfile::path() { return g_path; }

QString KProfile::filePath(const QString& relative)
{
    return g_path.isEmpty() ? QString() : g_path + QLatin1Char('/') + relative;
}

bool KProfile::writeAtomically(const QString& path, const QByteArray& contents)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return file.write(contents) == contents.size() && file.commit();
}

} // namespace dorodaz
