#pragma once
// The runtime's configuration values: one small JSON document in the profile ("qmr/kcmc.json"),
// {"name": {"key": value}}.

#include <QVariant>

namespace qmr::kcmc {

// The value of `key` in the configuration item `name`; empty when either is missing. When `found`
// is given it says whether the value was there.
QVariant value(const QString& name, const QString& key, bool* found);
// Whether the product supports `name`: the boolean {"name": {"support": true}}.
bool support(const char* name);

} // namespace qmr::kcmc
