#include "dorodaz/plugins/kpluginmanager.h"

#include "dorodaz/application.h"
#include "dorodaz/plugins/kplugin.h"
#include "dorodaz/plugins/kpluginconfig.h"
#include "qmr/runtime.h"

#include <QCoreApplication>
#include <QFileInfo>

KPluginManager* KPluginManager::getInstance() { return KCoreApplication::getPluginMgr(); }

QObject* KPluginManager::getPluginInstanceObject(const QString& instanceName)
{
    const KPluginManager* manager = getInstance();
    return manager ? manager->m_instances.value(instanceName).data() : nullptr;
}

QString KPluginManager::getPluginPath(const QString& name, bool installedOnly) const
{
    // The folders the host named, then the plug-ins shipped beside the program.
    QStringList roots = m_folders;
    if (QCoreApplication::instance())
        roots.append(QCoreApplication::applicationDirPath() + QStringLiteral("/plugins"));
    for (const QString& root : std::as_const(roots)) {
        QString folder = root + QLatin1Char('/') + name;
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

KPluginManager::KPluginManager() = default;
KPluginManager::~KPluginManager() = default;

KPlugin* KPluginManager::getPlugin(const QString& name)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith('.'))
        return nullptr;
    if (const auto it = m_plugins.find(name); it != m_plugins.end())
        return it->second.get();
    QString folder = getPluginPath(name, false);
    if (folder.isEmpty())
        folder = kpluginconfig::getPluginPath(name, {});
    if (folder.isEmpty())
        return nullptr;
    return m_plugins.emplace(name, std::make_unique<KPlugin>(name, folder)).first->second.get();
}
