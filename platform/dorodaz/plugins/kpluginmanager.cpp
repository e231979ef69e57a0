#include "dorodaz/plugins/kpluginmanager.h"

#include "dorodaz/application.h"
#include "qmr/runtime.h"

#include <QFileInfo>

KPluginManager* KPluginManager::getInstance() { return KCoreApplication::getPluginMgr(); }

QObject* KPluginManager::getPluginInstanceObject(const QString& instanceName)
{
    const KPluginManager* manager = getInstance();
    return manager ? manager->m_instances.value(instanceName).data() : nullptr;
}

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

void KPluginManager::addPluginInstance(const QString& instanceName, QObject* instance)
{
    m_instances.insert(instanceName, instance);
}
