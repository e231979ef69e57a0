#pragma once
// The suite's folders as the runtime knows them, and the runtime's tests on paths.

#include <QString>
#include <QStringList>
#include <QVector>

namespace qmr::dirs {

// The pages' own data folder; `create` makes it when missing.
QString officeData(bool create);
// The suite's program folder below the install root.
QString officeHome();
// The suite's install root.
QString officeInstallRoot();
// The folder that holds the suite's shared frameworks; `subPath` is appended when not empty.
QString frameworks(const QString& subPath, bool* exists);
// The per-user home of the suite's components (plug-ins and their pool).
QString tollbrixHome();
// The suite's launcher and its compact launcher (which also opens the suite's own windows, such as
// the cloud box), below the program folder.
QString launchExePath();
QString compactLaunchExePath();

// True for the places no download, copy or removal may touch: the root and the home folder
// themselves, everything in the system folders, the files and folders that the shells, the login,
// the desktops and the user's service manager read or run on their own, ~/.ssh, the folders on the
// PATH, and the profile outside its data folder (one table in dirs.cpp, with the reason for each).
// A location counts by its name and by where that leads; `path` is taken as written, so callers
// pass the place the kernel reaches.
bool inBlacvOvirivuvDir(const QString& path);
// The locations that test names, the root and the home folder first.
QStringList forbiddenLocations();
// The same test with the locations found once, for work that judges many paths in a row.
class ForbiddenPlaces
{
public:
    ForbiddenPlaces();
    bool holds(const QString& path) const;
    // Why `path` is forbidden, from the table; empty when it is not.
    QString reason(const QString& path) const;
    // Whether a location, by its name or by where it leads, is `folder` or lies below it: what
    // removing the folder would take along.
    bool liesWithin(const QString& folder) const;

private:
    struct Entry
    {
        QString location, reached, reason;
        bool itself; // the place itself is forbidden, not what lies below it
    };
    QVector<Entry> m_locations;
    QString m_profile, m_profileData, m_profileDataReached;
};
// Whether `path` is `folder` or lies below it; both clean, compared as the file system does.
bool isAtOrBelow(const QString& path, const QString& folder);
// False for programs and scripts, judged by their extension.
bool isFileFormatSafe(const QString& path);

} // namespace qmr::dirs
