#include "framework/entry/factories.h"

#include "services/crypto.h"
#include "services/event.h"
#include "services/filesystem/filesystem.h"
#include "services/kdcsdk.h"
#include "services/log.h"

namespace {

constexpr FactoryEntry kFactories[] = {
    {"FileSystem", &KJsApiFileSystem::createInstance},
    {"KDcSdk", &KJsApiKDcSdk::createInstance},
    {"Log", &KJsApiLog::createInstance},
    {"Crypto", &KJsApiCrypto::createInstance},
    {"Event", &KJsApiEvent::createInstance},
};

} // namespace

std::span<const FactoryEntry> objectFactories() { return kFactories; }
