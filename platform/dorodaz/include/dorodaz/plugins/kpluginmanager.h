#pragma once
// The host's plug-in manager, as far as pages reach it: the running instances of plug-ins (side
// panels and commands), each a QObject known by its instance name.

#include <QMap>
#include <QObject>
#include <QPointer>

class KPluginManager
{
public:
    // The installed manager, or null when the host runs without plug-ins; not owned.
    static KPluginManager* getInstance();
    static void setInstance(KPluginManager* manager);

    // The running instance of that name in the installed manager, or null.
    static QObject* getPluginInstanceObject(const QString& instanceName);

    // Makes an instance known under a name (not owned; it drops out when it is destroyed).
    void addPluginInstance(const QString& instanceName, QObject* instance);

private:
    QMap<QString, QPointer<QObject>> m_instances;
};
