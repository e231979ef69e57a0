#include "framework/entry/factories.h"

#include "account/account.h"
#include "account/appcenter.h"
#include "account/payment.h"
#include "account/sidepanels.h"
#include "account/tastenewpage.h"
#include "cloud/cloudadapter.h"
#include "cloud/clouddoc.h"
#include "cloud/syncfolder/syncfolder.h"
#include "cloud/webdocscontrol.h"
#include "services/bytebuffer/bytebuffer.h"
#include "services/crypto.h"
#include "services/dispatch/dispatch.h"
#include "services/event.h"
#include "services/filesystem/filesystem.h"
#include "services/kdcsdk.h"
#include "services/log.h"
#include "services/network/network.h"
#include "services/orvoffice.h"
#include "services/plugin/plugin.h"
#include "services/product.h"
#include "services/profile.h"
#include "services/remoteconfig/configcenter.h"
#include "services/remoteconfig/stratelconfig.h"
#include "services/remoteconfig/tessaly.h"
#include "services/settingsmanager.h"
#include "services/tools/tools.h"
#include "services/utils/utils.h"
#include "views/skin.h"
#include "views/webview.h"
#include "views/webviewmgr.h"

#include "qmr/process.h"
#include "safelaunch/launchpath.h"
#include "safelaunch/trust.h"

namespace {

// In the order of the export table.
// clang-format off
constexpr FactoryEntry kFactories[] = {
    {"Tessaly", &KJsApiTessaly::createInstance},
    {"DispatchManager", &KJsApiDispatchManager::createInstance},
    {"TasteNewPage", &KJsApiTasteNewPage::createInstance},
    {"AppCenter", &KJsApiAppCenter::createInstance},
    {"ByteBufferManager", &KJsApiByteBufferManager::createInstance},
    {"FileSystem", &KJsApiFileSystem::createInstance},
    {"Network", &KJsApiNetwork::createInstance},
    {"Orvoffice", &KJsApiOrvoffice::createInstance},
    {"KDcSdk", &KJsApiKDcSdk::createInstance},
    {"Log", &KJsApiLog::createInstance},
    {"ConfigCenter", &KJsApiConfigCenter::createInstance},
    {"StratelConfig", &KJsApiStratelConfig::createInstance},
    {"PluginManager", &KJsApiPluginManager::createInstance},
    {"Webview", &KJsApiWebview::createInstance},
    {"WebviewMgr", &KJsApiWebviewMgr::createInstance},
    {"Profile", &KJsApiProfile::createInstance},
    {"Crypto", &KJsApiCrypto::createInstance},
    {"CloudDoc", &KJsApiCloudDoc::createInstance},
    {"SettingsManager", &KJsApiSettingsManager::createInstance},
    {"Utils", &KJsApiUtils::createInstance},
    {"Product", &KJsApiProduct::createInstance},
    {"Tools", &KJsApiTools::createInstance},
    {"Event", &KJsApiEvent::createInstance},
    {"Payment", &KJsApiPayment::createInstance},
    {"Skin", &KJsApiSkin::createInstance},
    {"Account", &KJsApiAccount::createInstance},
    {"CloudAdapter", &KJsApiCloudAdapter::createInstance},
    {"AiDocsChat", &KJsApiAiDocsChat::createInstance},
    {"SyncFolder", &KJsApiSyncFolder::createInstance},
    {"WebDocsControl", &KJObjWebDocsControl::createInstance},
    {"KContract", &KJObjContract::createInstance},
};
// clang-format on

// The runtime starts a program for the library only when the launch gate trusts it. The gate
// reads a '\', a quote or a %VARIABLE% in a name as the system it was written for does, the kernel
// here as letters: such a name would be judged as another file, so it is refused.
bool isTrustedProgram(const QString& file)
{
    const safelaunch::WString path = file.toStdU16String();
    return !file.contains(QLatin1Char('\\')) && safelaunch::samePath(safelaunch::normalizeLaunchPath(path), path) &&
           safelaunch::isTrustedExecutable(path);
}

// Set when the library loads, before any page can ask for a start.
const bool g_programTestSet = [] {
    qmr::deruz::KProcess::setProgramTest(&isTrustedProgram);
    return true;
}();

} // namespace

std::span<const FactoryEntry> objectFactories() { return kFactories; }
