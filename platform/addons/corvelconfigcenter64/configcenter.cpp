// The config center's feature switches: "configcenter.json" in the profile, {"Feature": false}.
// A feature that is not listed is supported.

#include "dorodaz/profile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

extern "C" __attribute__((visibility("default"))) bool support(const char* name)
{
    QFile file(dorodaz::KProfile::filePath(QStringLiteral("configcenter.json")));
    if (!name || !file.open(QIODevice::ReadOnly))
        return true;
    return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(name)).toBool(true);
}
