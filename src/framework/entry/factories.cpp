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
#include "services/crypto.h"
#include "services/event.h"
#include "services/filesystem/filesystem.h"
#include "services/kdcsdk.h"
#include "services/log.h"

namespace {

constexpr FactoryEntry kFactories[] = {
    {"TasteNewPage", &KJsApiTasteNewPage::createInstance},
    {"AppCenter", &KJsApiAppCenter::createInstance},
    {"FileSystem", &KJsApiFileSystem::createInstance},
    {"KDcSdk", &KJsApiKDcSdk::createInstance},
    {"Log", &KJsApiLog::createInstance},
    {"Crypto", &KJsApiCrypto::createInstance},
    {"CloudDoc", &KJsApiCloudDoc::createInstance},
    {"Event", &KJsApiEvent::createInstance},
    {"Payment", &KJsApiPayment::createInstance},
    {"Account", &KJsApiAccount::createInstance},
    {"CloudAdapter", &KJsApiCloudAdapter::createInstance},
    {"AiDocsChat", &KJsApiAiDocsChat::createInstance},
    {"SyncFolder", &KJsApiSyncFolder::createInstance},
    {"WebDocsControl", &KJObjWebDocsControl::createInstance},
    {"KContract", &KJObjContract::createInstance},
};

} // namespace

std::span<const FactoryEntry> objectFactories() { return kFactories; }
