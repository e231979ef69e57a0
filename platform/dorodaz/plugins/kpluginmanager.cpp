#include "dorodaz/plugins/kpluginmanager.h"

namespace {
KPluginManager* g_manager = nullptr;
}

KPluginManager* KPluginManager::getInstance() { return g_manager; }
void KPluginManager::setInstance(KPluginManager* manager) { g_manager = manager; }

QObject* KPluginManager::getPluginInstanceObject(const QString& instanceName)
{
    return g_manager ? g_manager->m_instances.value(instanceName).data() : nullptr;
}

void KPluginManager::addPluginInstance(const QString& instanceName, QObject* instance)
{
    m_instances.insert(instanceName, instance);
}
