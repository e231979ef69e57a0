#pragma once
// The host's feature flags and the suite applications' file types.

#include <QString>

namespace dorodaz {

// The host's answer for one feature flag: whether the profile's "features.json" lists it under
// "supported" ({"supported": [8, 128]}). No flag is supported without the file.
bool isSupported(quint64 flag);
// Whether the suite application `appKey` ("orv", "grd", "slv", "pdf") opens files with `suffix`
// (compared without case).
bool checkIsOrvOfficeSupport(const QString& appKey, const QString& suffix);

} // namespace dorodaz
