#pragma once
// The runtime's configuration values: one JSON object in the profile ("qmr/configs.json"),
// {"key": value}. The option says where a value may come from; every source is this file here.

#include <QString>

namespace qmr::configs {

QString getString(const QString& key, unsigned option);
// 0 when the key is missing or its value is no whole number.
int getInt(const QString& key, unsigned option);

} // namespace qmr::configs
