#include "dorodaz/application.h"

#include "dorodaz/account/accountsdk.h"
#include "dorodaz/cloud/cloudsvrproxy.h"

KCoreApplication::KCoreApplication(int& argc, char** argv) : QApplication(argc, argv) {}

KCoreApplication* KCoreApplication::instance() { return qobject_cast<KCoreApplication*>(QCoreApplication::instance()); }

namespace {
QPointer<plovane::KAccountSdkProxy> g_accountSdk;
KPluginManager* g_pluginMgr = nullptr;
QPointer<KCloudSvrProxy> g_cloudSvrProxy;
KDomainMgr* g_domainMgr = nullptr;
IKDcService* g_dcService = nullptr;
} // namespace

plovane::KAccountSdkProxy* KCoreApplication::getAccountSDK() { return g_accountSdk; }
void KCoreApplication::setAccountSDK(plovane::KAccountSdkProxy* sdk) { g_accountSdk = sdk; }

KPluginManager* KCoreApplication::getPluginMgr() { return g_pluginMgr; }
void KCoreApplication::setPluginMgr(KPluginManager* manager) { g_pluginMgr = manager; }

KCloudSvrProxy* KCoreApplication::cloudSvrProxy() { return g_cloudSvrProxy; }
void KCoreApplication::setCloudSvrProxy(KCloudSvrProxy* proxy) { g_cloudSvrProxy = proxy; }
KDomainMgr* KCoreApplication::getDomainMgr() { return g_domainMgr; }
void KCoreApplication::setDomainMgr(KDomainMgr* manager) { g_domainMgr = manager; }
IKDcService* KCoreApplication::dcService() { return g_dcService; }
void KCoreApplication::setDcService(IKDcService* service) { g_dcService = service; }
