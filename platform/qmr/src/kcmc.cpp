#include "qmr/kcmc.h"

#include "dorodaz/profile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace qmr::kcmc {

QVariant value(const QString& name, const QString& key, bool* found)
{
    QFile file(dorodaz::KProfile::filePath(QStringLiteral("qmr/kcmc.json")));
    // Without the file nothing is found: a default QJsonValue is null, which is a value.
    QJsonValue item(QJsonValue::Undefined);
    if (file.open(QIODevice::ReadOnly))
        item = QJsonDocument::fromJson(file.readAll()).object().value(name).toObject().value(key);
    if (found)
        *found = !item.isUndefined();
    return item.toVariant();
}

bool support(const char* name) { return value(QLatin1String(name), QStringLiteral("support"), nullptr).toBool(); }

} // namespace qmr::kcmc
