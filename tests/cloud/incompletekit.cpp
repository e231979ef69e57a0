// A cloud API kit that lacks its init export. Were it used, every request would be answered at
// once with an empty result.

#include "ombrelapi/ombrelapi.h"

extern "C" {

__attribute__((visibility("default"))) void OmbrelApiFree() {}

__attribute__((visibility("default"))) bool OmbrelApiCall(const QString&, const QByteArray&,
                                                          OmbrelApiCallbackRef callback)
{
    if (const auto target = callback.lock())
        target->onResult(QByteArray());
    return true;
}
}
