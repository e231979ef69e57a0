#include "localservices.h"

#include "dorodaz/application.h"

namespace dorodaz::host {

KLocalServices::KLocalServices()
{
    KDcInfoC::setInstance(&m_usage);
    KCoreApplication::setAccountSDK(&m_account);
    KAppMgr::setInstance(&m_apps);
    m_plugins.addPluginInstance(QLatin1String(KDocsChatPanel::instanceName), &m_chatPanel);
    m_plugins.addPluginInstance(QLatin1String(KContractPanel::instanceName), &m_contractPanel);
    KCoreApplication::setPluginMgr(&m_plugins);
}

KLocalServices::~KLocalServices()
{
    KCoreApplication::setPluginMgr(nullptr);
    KAppMgr::setInstance(nullptr);
    KCoreApplication::setAccountSDK(nullptr);
    KDcInfoC::setInstance(nullptr);
}

} // namespace dorodaz::host
