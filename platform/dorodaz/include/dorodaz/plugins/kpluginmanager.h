#pragma once
// The host's plug-in manager: finds plug-ins that live outside the pool, in folders the host
// names (such as the add-ons it ships beside its program).

#include <QString>
#include <QStringList>

class KPluginManager
{
public:
    void addSearchFolder(const QString& folder) { m_folders.append(folder); }
    // The folder of plug-in `name` in the first search folder that has it; `installedOnly`
    // limits the search to folders that hold the plug-in's library.
    QString getPluginPath(const QString& name, bool installedOnly) const;

private:
    QStringList m_folders;
};
