/*
 * Puts the host's own services behind the library's global interfaces and takes them away again.
 * KLocalServices owns the services and registers plain pointers to them, so its destructor
 * withdraws those pointers in its body, before the members themselves go. The file also fills in
 * the cookie text of usage records and passes addresses opened by pages to the desktop's opener.
 */
#include "localservices.h"

#include "dorodaz/application.h"
#include "win32/launcher.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QNetworkCookie>

namespace dorodaz::host {

void KLocalDcService::record(KDcRecord& record)
{
    const QUrl address(m_domains.getDomainUrl(QStringLiteral("dc")));
    // An address without a scheme can parse as valid and still have no host, so both are checked.
    // The record then keeps its texts[3] as it came.
    if (!address.isValid() || address.host().isEmpty())
        return;
    QStringList cookies;
    for (const QNetworkCookie& cookie : m_cookies.cookiesForUrl(address))
        cookies.append(QString::fromUtf8(cookie.toRawForm(QNetworkCookie::NameAndValueOnly)));
    // Cookies a=1 and b=2 give "a=1; b=2"; with no matching cookie the text becomes empty.
    record.texts[3] = cookies.join(QLatin1String("; "));
}

namespace {
const char* const kOpenedSchemes[] = {"http", "https", "mailto"};
} // namespace

KDesktopOpener::KDesktopOpener()
{
    // Qt calls the slot by its name, so open() must stay a slot that takes a QUrl. Qt keeps only
    // the pointer, hence the destructor unsets the same list of schemes.
    for (const char* scheme : kOpenedSchemes)
        QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
}

KDesktopOpener::~KDesktopOpener()
{
    for (const char* scheme : kOpenedSchemes)
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void KDesktopOpener::open(const QUrl& url)
{
    // Fully encoded, a space goes out as %20, and the address stays one argument.
    win32::launchDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}

KLocalServices::KLocalServices()
{
    KDcInfoC::setInstance(&m_usage);
    KCoreApplication::setDomainMgr(&m_domains);
    KCoreApplication::setDcService(&m_dc);
    SetAccessManager(&m_access);
    KCoreApplication::setAccountSDK(&m_account);
    m_cloud = std::make_unique<KLocalCloudService>();
    KCoreApplication::setCloudSvrProxy(m_cloud.get());
    KAppMgr::setInstance(&m_apps);
    m_plugins.addPluginInstance(QLatin1String(KDocsChatPanel::instanceName), &m_chatPanel);
    m_plugins.addPluginInstance(QLatin1String(KContractPanel::instanceName), &m_contractPanel);
    // Add-ons lie beside the program: the cloud file dialog is found among the plug-ins, and
    // the launch gate looks for the sandbox among the modules already loaded.
    const QString addons = QCoreApplication::applicationDirPath() + QStringLiteral("/addons");
    m_plugins.addSearchFolder(addons);
    KCoreApplication::setPluginMgr(&m_plugins);
    m_sandbox.setFileName(addons + QStringLiteral("/quarrin/libquarrin.so"));
    m_sandbox.load();
    KQuorrel::setInstance(&m_quorrel);
    KFileFilter::setInstance(&m_fileFilter);
    // The skin the user chose last, else "light".
    m_skin = std::make_unique<KSkin>(QCoreApplication::instance());
    m_skin->applyUserSkin(QStringLiteral("orvoffice"), QStringLiteral("light"));
}

KLocalServices::~KLocalServices()
{
    KQuorrel::setInstance(nullptr);
    // The skin is also a child of the application. Deleting it here, while the application lives,
    // takes it off that parent, which would otherwise delete it a second time.
    m_skin.reset();
    KFileFilter::setInstance(nullptr);
    KCoreApplication::setPluginMgr(nullptr);
    KAppMgr::setInstance(nullptr);
    KCoreApplication::setCloudSvrProxy(nullptr);
    // The cloud service follows the account's sign-in, so it goes while the account is still in
    // place.
    m_cloud.reset();
    KCoreApplication::setAccountSDK(nullptr);
    SetAccessManager(nullptr);
    KCoreApplication::setDcService(nullptr);
    KCoreApplication::setDomainMgr(nullptr);
    KDcInfoC::setInstance(nullptr);
}

} // namespace dorodaz::host
