#include "qmr/dirs.h"

#include "dorodaz/profile.h"
#include "qmr/pathgate.h"
#include "win32/launcher.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace qmr::dirs {

bool isAtOrBelow(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    if (path == folder)
        return true;
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    return path.startsWith(prefix);
}

namespace {

QString clean(const QString& path)
{
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(p);
}

} // namespace

QString officeData(bool create)
{
    QString folder = dorodaz::KProfile::filePath(QStringLiteral("data"));
    if (create && !folder.isEmpty())
        QDir().mkpath(folder);
    return folder;
}

QString officeInstallRoot() { return dorodaz::KProfile::filePath(QStringLiteral("suite")); }

QString officeHome()
{
    const QString root = officeInstallRoot();
    return root.isEmpty() ? root : root + QStringLiteral("/videre6");
}

QString frameworks(const QString& subPath, bool* exists)
{
    QString folder = officeHome();
    if (!folder.isEmpty() && !subPath.isEmpty())
        folder += QLatin1Char('/') + subPath;
    if (exists)
        *exists = !folder.isEmpty() && QFileInfo(folder).isDir();
    return folder;
}

QString tollbrixHome()
{
    const QString root = officeInstallRoot();
    return root.isEmpty() ? root : root + QStringLiteral("/home");
}

QString launchExePath()
{
    const QString home = officeHome();
    return home.isEmpty() ? home : home + QStringLiteral("/orvlaunch");
}

QString compactLaunchExePath()
{
    const QString home = officeHome();
    return home.isEmpty() ? home : home + QStringLiteral("/orvlaunch-compact");
}

QStringList forbiddenLocations()
{
    QStringList folders = {QStringLiteral("/"), QDir::cleanPath(QDir::homePath())};
    for (const char* folder : {"/bin", "/boot", "/dev", "/etc", "/lib", "/lib32", "/lib64", "/libx32", "/proc", "/sbin",
                               "/sys", "/usr", "/var/lib", "/var/log", "/var/spool"})
        folders.append(QLatin1String(folder));
    // What the user's shell, login and desktop read or run on their own: a file placed there runs
    // as the user at the next login or shell, and keys in .ssh let others in.
    const QString home = folders.at(1);
    for (const char* name : {".ssh", ".bashrc", ".profile", ".bash_profile", ".bash_login", ".zshrc", ".zprofile",
                             ".xprofile", ".xsessionrc", ".local/bin"})
        folders.append(home + QLatin1Char('/') + QLatin1String(name));
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    for (const char* name : {"autostart", "systemd/user", "environment.d"})
        folders.append(clean(config + QLatin1Char('/') + QLatin1String(name)));
    folders.append(
        clean(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/applications")));
    // The profile holds everything the host reads to decide: registry, trust, store, switches,
    // account, logs and the install root. Only its data folder is the pages'.
    const QString profile = dorodaz::KProfile::path();
    if (!profile.isEmpty())
        folders.append(clean(profile));
    return folders;
}

ForbiddenPlaces::ForbiddenPlaces() : m_locations(forbiddenLocations())
{
    for (const QString& location : m_locations)
        m_reached << gate::reachedPath(location);
    const QString profile = dorodaz::KProfile::path();
    if (!profile.isEmpty()) {
        m_profile = clean(profile);
        m_profileData = clean(profile + QStringLiteral("/data"));
        m_profileDataReached = gate::reachedPath(m_profileData);
    }
}

bool ForbiddenPlaces::holds(const QString& path) const
{
    if (path.trimmed().isEmpty())
        return false;
    const QString p = clean(path);
    for (int i = 0; i < m_locations.size(); ++i) {
        // A location is known by its name and by where that name leads.
        for (const QString& folder : {m_locations.at(i), m_reached.at(i)}) {
            // The root and the home folder are forbidden themselves, not what lies below them.
            if (i < 2 ? p != folder : !isAtOrBelow(p, folder))
                continue;
            if (m_profile.isEmpty() || m_locations.at(i) != m_profile)
                return true;
            if (!isAtOrBelow(p, m_profileData) && !isAtOrBelow(p, m_profileDataReached))
                return true;
        }
    }
    return false;
}

bool ForbiddenPlaces::liesWithin(const QString& folder) const
{
    for (int i = 0; i < m_locations.size(); ++i) {
        for (const QString& location : {m_locations.at(i), m_reached.at(i)})
            if (!location.isEmpty() && isAtOrBelow(location, folder))
                return true;
    }
    return false;
}

bool inBlacvOvirivuvDir(const QString& path) { return ForbiddenPlaces().holds(path); }

bool isFileFormatSafe(const QString& path) { return !win32::runsCode(path); }

} // namespace qmr::dirs
