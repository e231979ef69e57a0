#include "dorodaz/plugins/kpluginmanager.h"

#include "dorodaz/application.h"
#include "dorodaz/plugins/kplugin.h"
#include "dorodaz/plugins/kpluginconfig.h"
#include "qmr/runtime.h"

#include <QCoreApplication>
#include <QDir>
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

QString KPluginManager::folderOf(const QString& name) const
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.startsWith('.'))
        return {};
    const QString folder = getPluginPath(name, false);
    return folder.isEmpty() ? kpluginconfig::getPluginPath(name, {}) : folder;
}

KPlugin* KPluginManager::getPlugin(const QString& name)
{
    if (const auto it = m_plugins.find(name); it != m_plugins.end())
        return it->second.get();
    const QString folder = folderOf(name);
    if (folder.isEmpty())
        return nullptr;
    return m_plugins.emplace(name, std::make_unique<KPlugin>(name, folder)).first->second.get();
}

QString KPluginManager::pluginOfFile(const QString& path) const
{
    const QString file = QFileInfo(path).canonicalFilePath();
    if (file.isEmpty())
        return {};
    // From the file's own folder upwards, the first folder that is a plug-in's under its name.
    for (QDir folder = QFileInfo(file).dir(); !folder.isRoot(); folder.cdUp()) {
        QString name = folder.dirName();
        const QString own = folderOf(name);
        if (!own.isEmpty() && QFileInfo(own).canonicalFilePath() == folder.path())
            return name;
    }
    return {};
}
