#include "dorodaz/plugins/kpluginmanager.h"

#include "qmr/runtime.h"

#include <QFileInfo>

QString KPluginManager::getPluginPath(const QString& name, bool installedOnly) const
{
    for (const QString& root : m_folders) {
        const QString folder = root + QLatin1Char('/') + name;
        if (!QFileInfo(folder).isDir())
            continue;
        if (!installedOnly || QFileInfo::exists(folder + QLatin1Char('/') + qmr::getLibFileName(name)))
            return folder;
    }
    return {};
}
