#include "framework/entry/factories.h"

#include "account/account.h"
#include "account/appcenter.h"
#include "account/sidepanels.h"
#include "account/tastenewpage.h"
#include "services/bytebuffer/bytebuffer.h"
#include "services/crypto.h"
#include "services/dispatch/dispatch.h"
#include "services/event.h"
#include "services/kdcsdk.h"
#include "services/log.h"
#include "services/plugin/plugin.h"
#include "services/tools/tools.h"
#include "services/utils/utils.h"

namespace {

// In the order of the export table.
// clang-format off
constexpr FactoryEntry kFactories[] = {
    {"DispatchManager", &KJsApiDispatchManager::createInstance},
    {"TasteNewPage", &KJsApiTasteNewPage::createInstance},
    {"AppCenter", &KJsApiAppCenter::createInstance},
    {"ByteBufferManager", &KJsApiByteBufferManager::createInstance},
    {"KDcSdk", &KJsApiKDcSdk::createInstance},
    {"Log", &KJsApiLog::createInstance},
    {"PluginManager", &KJsApiPluginManager::createInstance},
    {"Crypto", &KJsApiCrypto::createInstance},
    {"Utils", &KJsApiUtils::createInstance},
    {"Tools", &KJsApiTools::createInstance},
    {"Event", &KJsApiEvent::createInstance},
    {"Account", &KJsApiAccount::createInstance},
    {"AiDocsChat", &KJsApiAiDocsChat::createInstance},
    {"KContract", &KJObjContract::createInstance},
};
// clang-format on

} // namespace

std::span<const FactoryEntry> objectFactories() { return kFactories; }
