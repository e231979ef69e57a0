#pragma once
// The host's own services, each put behind the interface the library calls for the life of
// the program and taken away again before the application goes.

#include "corvel/access.h"
#include "dorodaz/account/localaccount.h"
#include "dorodaz/appmgr/localappmgr.h"
#include "dorodaz/cloud/localcloud.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "dorodaz/plugins/panels.h"
#include "dorodaz/quorrel/localquorrel.h"
#include "dorodaz/skin/kfilefilter.h"
#include "dorodaz/skin/kskin.h"
#include "dorodaz/usage.h"

#include <QLibrary>

#include <memory>

namespace dorodaz::host {

class KLocalServices
{
public:
    KLocalServices();
    ~KLocalServices();
    KLocalServices(const KLocalServices&) = delete;
    KLocalServices& operator=(const KLocalServices&) = delete;

private:
    KDcInfoCLocal m_usage;
    KLocalAccessManager m_access;
    QLibrary m_sandbox;
    KLocalAccountSdk m_account;
    // Made once the account is in place: it follows the account's sign-in.
    std::unique_ptr<KLocalCloudService> m_cloud;
    KLocalAppMgr m_apps;
    KPluginManager m_plugins;
    KDocsChatPanel m_chatPanel;
    KContractPanel m_contractPanel;
    KLocalQuorrel m_quorrel;
    KFileFilter m_fileFilter;
    std::unique_ptr<KSkin> m_skin; // a child of the application, where the library looks for it
};

} // namespace dorodaz::host
