#include "framework/entry/factories.h"

#include "services/crypto.h"
#include "services/event.h"
#include "services/kdcsdk.h"
#include "services/log.h"
#include "services/network/network.h"

namespace {

constexpr FactoryEntry kFactories[] = {
    {"Network", &KJsApiNetwork::createInstance}, {"KDcSdk", &KJsApiKDcSdk::createInstance},
    {"Log", &KJsApiLog::createInstance},         {"Crypto", &KJsApiCrypto::createInstance},
    {"Event", &KJsApiEvent::createInstance},
};

} // namespace

std::span<const FactoryEntry> objectFactories() { return kFactories; }
