#pragma once
// Helpers for the cloud service's messages: texts go in and come out as UTF-8.

#include "dorodaz/cloud/cloudtypes.h"
#include "sarn_types.h"

#include <QGenericArgument>
#include <QVariantMap>

namespace sarn {

inline std::string utf8(const QString& text) { return text.toStdString(); }
inline QString text(const std::string& bytes) { return QString::fromStdString(bytes); }
inline std::string flag(bool value) { return value ? "true" : "false"; }

// A "sarnIpcCall" message: an empty name space, the operation and its arguments.
orv::sarn::SarnIpcArg ipcArg(const QString& method, orv::sarn::StringMap args = {});
// A message as the proxy takes it, under its unqualified type name.
inline QGenericArgument argument(const orv::sarn::SarnIpcArg& arg) { return QGenericArgument("SarnIpcArg", &arg); }

// Every entry of a reply's map, each value a QString.
QVariantMap stringMapToVariantMap(const orv::sarn::StringMap& map);
// Every entry, each value turned into text by QVariant's own conversion.
orv::sarn::StringMap variantMapToStringMap(const QVariantMap& map);

} // namespace sarn
