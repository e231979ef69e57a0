#include "framework/entry/factories.h"

#include "services/crypto.h"
#include "services/event.h"
#include "services/kdcsdk.h"
#include "services/log.h"
#include "services/tools/tools.h"

namespace {

constexpr FactoryEntry kFactories[] = {
    {"KDcSdk", &KJsApiKDcSdk::createInstance}, {"Log", &KJsApiLog::createInstance},
    {"Crypto", &KJsApiCrypto::createInstance}, {"Tools", &KJsApiTools::createInstance},
    {"Event", &KJsApiEvent::createInstance},
};

} // namespace

std::span<const FactoryEntry> objectFactories() { return kFactories; }
