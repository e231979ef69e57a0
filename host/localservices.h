#pragma once
// The host's own services, each put behind the interface the library calls for the life of
// the program and taken away again before the application goes.

#include "corvel/access.h"
#include "dorodaz/account/localaccount.h"
#include "dorodaz/appmgr/localappmgr.h"
#include "dorodaz/cloud/localcloud.h"
#include "dorodaz/domainmgr.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "dorodaz/plugins/panels.h"
#include "dorodaz/quorrel/localquorrel.h"
#include "dorodaz/skin/kfilefilter.h"
#include "dorodaz/skin/kskin.h"
#include "dorodaz/usage.h"

#include <QLibrary>
#include <QNetworkCookieJar>
#include <QUrl>

#include <memory>

namespace dorodaz::host {

// The data-collection service of this host. Its cookie text is what the host's browser holds for
// the service's own address, which the domain manager gives under "dc": the cookies that the
// private network's server set there, its request token among them.
class KLocalDcService final : public IKDcService
{
public:
    explicit KLocalDcService(KDomainMgr& domains) : m_domains(domains) {}
    // The browser's cookies, which the host keeps in step with its browser profile.
    QNetworkCookieJar& browserCookies() { return m_cookies; }
    void record(KDcRecord& record) override;

private:
    KDomainMgr& m_domains;
    QNetworkCookieJar m_cookies;
};

// Takes the addresses that pages open with the desktop (QDesktopServices, for the schemes a page
// may open) and hands them to the desktop's opener as every program the host starts goes: with
// none of the host's descriptors, and counted among the calling page's programs.
class KDesktopOpener final : public QObject
{
    Q_OBJECT
public:
    KDesktopOpener();
    ~KDesktopOpener() override;
    KDesktopOpener(const KDesktopOpener&) = delete;
    KDesktopOpener& operator=(const KDesktopOpener&) = delete;

public slots:
    void open(const QUrl& url);
};

class KLocalServices
{
public:
    KLocalServices();
    ~KLocalServices();
    KLocalServices(const KLocalServices&) = delete;
    KLocalServices& operator=(const KLocalServices&) = delete;

    QNetworkCookieJar& browserCookies() { return m_dc.browserCookies(); }

private:
    KDcInfoCLocal m_usage;
    KDomainMgr m_domains; // reads the profile's domains.json
    KLocalDcService m_dc{m_domains};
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
    KDesktopOpener m_opener;
    std::unique_ptr<KSkin> m_skin; // a child of the application, where the library looks for it
};

} // namespace dorodaz::host
