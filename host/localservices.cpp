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
    KFileFilter::setInstance(&m_fileFilter);
    // The skin the user chose last, else "light".
    m_skin = std::make_unique<KSkin>(QCoreApplication::instance());
    if (!m_skin->applySkin(m_skin->userUsingSkin(m_skin->getUserId(), QStringLiteral("orvoffice")), true))
        m_skin->applySkin(QStringLiteral("light"), true);
}

KLocalServices::~KLocalServices()
{
    m_skin.reset();
    KFileFilter::setInstance(nullptr);
    KCoreApplication::setPluginMgr(nullptr);
    KAppMgr::setInstance(nullptr);
    KCoreApplication::setAccountSDK(nullptr);
    KDcInfoC::setInstance(nullptr);
}

} // namespace dorodaz::host
