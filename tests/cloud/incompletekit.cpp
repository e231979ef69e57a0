// A cloud API kit that lacks its init export. Were it used, every request would be answered at
// once with an empty result.

#include "ombrelapi/ombrelapi.h"

extern "C" {

__attribute__((visibility("default"))) void OmbrelApiFree() {}

// The kit's export takes the callback by value.
__attribute__((visibility("default"))) bool
OmbrelApiCall(const QString&, const QByteArray&,
              OmbrelApiCallbackRef callback) // NOLINT(performance-unnecessary-value-param)
{
    if (const auto target = callback.lock())
        target->onResult(QByteArray());
    return true;
}
}
