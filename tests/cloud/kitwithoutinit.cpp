// A cloud API kit that lacks its init export, and counts the calls it is given all the same.

#include "ombrelapi/ombrelapi.h"

#include <atomic>

namespace {
std::atomic<int> g_calls{0};
}

extern "C" {

__attribute__((visibility("default"))) void OmbrelApiFree() {}

__attribute__((visibility("default"))) bool OmbrelApiCall(const QString&, const QByteArray&, OmbrelApiCallbackRef)
{
    ++g_calls;
    return true;
}

__attribute__((visibility("default"))) int kitCalls() { return g_calls; }
}
