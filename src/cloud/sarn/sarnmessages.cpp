#include "cloud/sarn/sarnmessages.h"

namespace sarn {

orv::sarn::SarnIpcArg ipcArg(const QString& method, orv::sarn::StringMap args)
{
    orv::sarn::SarnIpcArg arg;
    arg.method = utf8(method);
    arg.argMap = std::move(args);
    return arg;
}

QVariantMap stringMapToVariantMap(const orv::sarn::StringMap& map)
{
    QVariantMap out;
    for (const auto& [key, value] : map)
        out.insert(text(key), text(value));
    return out;
}

orv::sarn::StringMap variantMapToStringMap(const QVariantMap& map)
{
    orv::sarn::StringMap out;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        out[utf8(it.key())] = utf8(it.value().toString());
    return out;
}

} // namespace sarn
