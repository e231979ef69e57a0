#pragma once
// The host's plug-in manager: finds plug-ins that live outside the pool, in folders the host
// names (such as the add-ons it ships beside its program), and knows the running instances of
// plug-ins (side panels and commands), each a QObject known by its instance name.

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class KPlugin;

class KPluginManager
{
public:
    // The manager the host installed on its application object, or null.
    static KPluginManager* getInstance();
    // The running instance of that name in the installed manager, or null.
    static QObject* getPluginInstanceObject(const QString& instanceName);

    void addSearchFolder(const QString& folder) { m_folders.append(folder); }
    // The folder of plug-in `name` in the first search folder that has it, the program's own
    // "plugins" folder last; `installedOnly` limits the search to folders that hold the
    // plug-in's library.
    QString getPluginPath(const QString& name, bool installedOnly) const;

    // Makes an instance known under a name (not owned; it drops out when it is destroyed).
    void addPluginInstance(const QString& instanceName, QObject* instance);

    KPluginManager();
    ~KPluginManager();
    KPluginManager(const KPluginManager&) = delete;
    KPluginManager& operator=(const KPluginManager&) = delete;
    // The plug-in `name` from the search folders or the pool, made on first request and owned by
    // the manager; null when no folder holds it.
    KPlugin* getPlugin(const QString& name);
    // The plug-in whose folder holds the file `path`, judged with links resolved: the name under
    // which getPlugin finds that folder. Empty for a file of no plug-in.
    QString pluginOfFile(const QString& path) const;

private:
    // The folder getPlugin makes plug-in `name` from, or empty.
    QString folderOf(const QString& name) const;

    QStringList m_folders;
    QMap<QString, QPointer<QObject>> m_instances;
    std::map<QString, std::unique_ptr<KPlugin>> m_plugins;
};
