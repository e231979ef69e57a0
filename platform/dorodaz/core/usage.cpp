#include "dorodaz/usage.h"

#include "dorodaz/profile.h"

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
KDcInfoC* g_usage = nullptr;
}

KDcInfoC* KDcInfoC::instance() { return g_usage; }
void KDcInfoC::setInstance(KDcInfoC* service) { g_usage = service; }

void KDcInfoCLocal::postGeneralEvent(const QString& eventName, const QHash<QString, QString>& content, unsigned,
                                     unsigned, KDcProbability probability, bool)
{
    const QString path = dorodaz::KProfile::filePath(QStringLiteral("usage/events.log"));
    if (path.isEmpty())
        return;
    QJsonObject fields;
    for (auto it = content.cbegin(); it != content.cend(); ++it)
        fields.insert(it.key(), it.value());
    const QJsonObject entry{{QStringLiteral("time"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                            {QStringLiteral("event"), eventName},
                            {QStringLiteral("pb"), int(probability)},
                            {QStringLiteral("content"), fields}};
    dorodaz::KProfile::appendWhole(path, QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}
