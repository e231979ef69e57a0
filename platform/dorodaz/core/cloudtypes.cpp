#include "dorodaz/cloud/cloudtypes.h"

#include "dorodaz/profile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

KIpcLoginInfo& KIpcLoginInfo::getInstance()
{
    static KIpcLoginInfo info;
    return info;
}

// The cloud service keeps each user's roaming mode in the profile's cloud-settings.json,
// {"roamingMode": {userId: "auto" | "manual"}}.
QString KIpcLoginInfo::makeRomaingMode(const QString& userId) const
{
    const QJsonObject modes =
        dorodaz::KProfile::readObject(dorodaz::KProfile::filePath(QStringLiteral("cloud-settings.json")))
            .value(QLatin1String("roamingMode"))
            .toObject();
    return modes.value(userId).toString() == QLatin1String("manual") ? QStringLiteral("manual")
                                                                     : QStringLiteral("auto");
}
