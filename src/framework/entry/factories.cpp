#include "framework/entry/factories.h"

#include "account/account.h"
#include "account/appcenter.h"
#include "account/sidepanels.h"
#include "account/tastenewpage.h"
#include "services/crypto.h"
#include "services/event.h"
#include "services/filesystem/filesystem.h"
#include "services/kdcsdk.h"
#include "services/log.h"
#include "views/skin.h"
#include "views/webview.h"
#include "views/webviewmgr.h"

namespace {

constexpr FactoryEntry kFactories[] = {
    {"TasteNewPage", &KJsApiTasteNewPage::createInstance},
    {"AppCenter", &KJsApiAppCenter::createInstance},
    {"FileSystem", &KJsApiFileSystem::createInstance},
    {"KDcSdk", &KJsApiKDcSdk::createInstance},
    {"Log", &KJsApiLog::createInstance},
    {"Webview", &KJsApiWebview::createInstance},
    {"WebviewMgr", &KJsApiWebviewMgr::createInstance},
    {"Crypto", &KJsApiCrypto::createInstance},
    {"Event", &KJsApiEvent::createInstance},
    {"Skin", &KJsApiSkin::createInstance},
    {"Account", &KJsApiAccount::createInstance},
    {"AiDocsChat", &KJsApiAiDocsChat::createInstance},
    {"KContract", &KJObjContract::createInstance},
};

} // namespace

std::span<const FactoryEntry> objectFactories() { return kFactories; }
