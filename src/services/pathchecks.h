#pragma once
// The checks every path a page hands in passes before it is created, written, copied to or
// removed, and the test of a start folder for dialogs and reveals.

#include <QString>

// Whether `path` may be used as a target. On true `normalized` holds the form to use from then on
// (a relative path made absolute through a leading environment variable; an absolute path as it
// was written). The place a path resolves to, through parent steps and links, is tested as well
// as the path itself. `path` and `normalized` may be the same string.
bool isLegalPath(const QString& path, QString& normalized);
// The runtime's forbidden locations and the plug-in download folder.
bool isInForbiddenDownloadDir(const QString& path);
// Whether `path` lies in the plug-in pool of the suite's home (compared without case).
bool isInPluginPoolDir(const QString& path);
// Turns `path` into native separators and requires an existing folder there; on false `error`
// says why ("%1 is not existed" or "%1 is not dir").
bool checkDirPath(QString& path, QString& error);
// Whether removing `folder` would take a forbidden location with it: one that lies inside it.
bool holdsForbiddenLocation(const QString& folder);
// Where `path` leads: parent steps resolved and the longest existing part put through its links.
QString resolvedPath(const QString& path);
