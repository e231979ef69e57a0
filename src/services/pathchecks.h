#pragma once
// The checks every path a page hands in passes before it is created, written, copied to or
// removed, and the test of a start folder for dialogs and reveals.

#include "qmr/dirs.h"
#include "qmr/pathgate.h"

#include <QString>

// A path as a page wrote it, in the one spelling every member reads it by: "\" separates folders,
// as "/" does, as on the system the pages were made for.
QString pagePath(QString path);

// The runtime's forbidden locations and the plug-in download folder, found once, for work that
// judges several paths in a row.
class ForbiddenPlaces
{
public:
    bool holds(const QString& path) const;
    // Whether removing `folder` (a place the kernel reaches) would take one of them with it.
    bool liesWithin(const QString& folder) const;

private:
    qmr::dirs::ForbiddenPlaces m_runtime;
};
// The same test of one path.
bool isInForbiddenDownloadDir(const QString& path);

// Whether `path` may be used as a target. On true `normalized` holds the form to use from then on:
// a relative path made absolute through a leading environment variable, an absolute path as it
// was written with "\" read as the separator it is on the system the pages were made for. The
// place judged is the one the kernel reaches (see `qmr::gate::reach`). `path` and `normalized`
// may be the same string.
bool isLegalPath(const QString& path, QString& normalized);
// The same judgement, holding the place judged in `place`: the one every act on the path goes
// through, so that nothing swapped in between is reached instead.
bool reachLegalPath(const QString& path, qmr::gate::Place& place, QString* normalized = nullptr);
bool reachLegalPath(const QString& path, qmr::gate::Place& place, QString* normalized,
                    const ForbiddenPlaces& forbidden);
// The same judgement of a file that a store keeps open and writes back later, through the held
// folder: reachLegalPath, then clearForWrite.
bool reachFileToWrite(const QString& path, qmr::gate::Place& place, QString* normalized = nullptr);
// Whether what is at a judged place is nothing, a regular file, a folder or a link: no pipe,
// device or socket, which a write there could hang on or reach.
bool isOrdinaryPlace(const qmr::gate::Place& place);
// Readies a judged place for a store kept open on it: what is there is no pipe, device or socket,
// and a link there is removed, so that nothing is read from where it pointed.
bool clearForWrite(const qmr::gate::Place& place);
// The same judgement of a folder to work inside: its last step is walked too, a link there
// followed, and a missing folder is made there (one level) once judged. `place` holds the folder.
bool reachLegalFolder(const QString& path, qmr::gate::Place& place);
bool reachLegalFolder(const QString& path, qmr::gate::Place& place, const ForbiddenPlaces& forbidden);
// Tells the host's log that a write for a page could not be made at `path`, and why: `error` is
// the errno value (0 for none known).
void logUnwritten(const QString& what, const QString& path, int error);
// The same with the reason as a text, as a library gave it.
void logUnwritten(const QString& what, const QString& path, const QString& why);
// Whether `path` lies in the plug-in pool of the suite's home (compared without case).
bool isInPluginPoolDir(const QString& path);
// Turns `path` into native separators and requires an existing folder there; on false `error`
// says why ("%1 is not existed" or "%1 is not dir").
bool checkDirPath(QString& path, QString& error);
// Whether removing `folder` (a place the kernel reaches) would take a forbidden location with it:
// one that lies inside it.
bool holdsForbiddenLocation(const QString& folder);
