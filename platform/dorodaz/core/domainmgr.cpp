#include "dorodaz/domainmgr.h"
#include "dorodaz/profile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

QString KDomainMgr::getDomainUrl(const QString& key)
{
    QFile file(dorodaz::KProfile::filePath(QStringLiteral("domains.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key).toString();
}

QString KDomainMgr::parseKeyFromCookie(const QString& cookie, const QString& key)
{
    if (key.isEmpty())
        return {};
    for (const QString& part : cookie.split(QLatin1Char(';'))) {
        const QString item = part.trimmed();
        if (item.startsWith(key))
            return item.mid(key.size());
    }
    return {};
}
