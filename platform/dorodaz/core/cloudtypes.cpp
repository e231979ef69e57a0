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
    QFile file(dorodaz::KProfile::filePath(QStringLiteral("cloud-settings.json")));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonObject modes =
            QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String("roamingMode")).toObject();
        QString mode = modes.value(userId).toString();
        if (mode == QLatin1String("manual"))
            return mode;
    }
    return QStringLiteral("auto");
}
