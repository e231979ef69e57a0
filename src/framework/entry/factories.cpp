#include "framework/entry/factories.h"

#include "services/crypto.h"
#include "services/event.h"
#include "services/kdcsdk.h"
#include "services/log.h"
#include "services/remoteconfig/configcenter.h"
#include "services/settingsmanager.h"

namespace {

constexpr FactoryEntry kFactories[] = {
    {"KDcSdk", &KJsApiKDcSdk::createInstance},
    {"Log", &KJsApiLog::createInstance},
    {"ConfigCenter", &KJsApiConfigCenter::createInstance},
    {"Crypto", &KJsApiCrypto::createInstance},
    {"SettingsManager", &KJsApiSettingsManager::createInstance},
    {"Event", &KJsApiEvent::createInstance},
};

} // namespace

std::span<const FactoryEntry> objectFactories() { return kFactories; }
