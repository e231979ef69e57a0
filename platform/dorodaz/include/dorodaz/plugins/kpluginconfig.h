#pragma once
// Where the host keeps its plug-ins: the pool of installed plug-ins and the folder their
// downloads land in, both below the suite's components home.

#include <QString>

namespace kpluginconfig {

// <components home>/<product>/addons/pool/win-x64, "/" separators; empty without a profile.
QString pluginPoolDir();
// The folder of the installed plug-in `name` in the pool (a version folder when `version` is
// given), or empty when it is not installed.
QString getPluginPath(const QString& name, const QString& version);
// The folder plug-in downloads are written to; empty without a profile.
QString pluginDownloadDir();
// Whether `path` lies in the folder plug-in downloads are written to (the folder itself too).
bool inPluginDownloadDir(const QString& path);

} // namespace kpluginconfig
