/*
 * Reads settings from a JSON object in the profile, opening and parsing the file anew at each
 * call, so an edit counts at the next read.
 */
#include "qmr/configs.h"

#include "dorodaz/profile.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace qmr::configs {

namespace {

QJsonValue read(const QString& key)
{
    QFile file(dorodaz::KProfile::filePath(QStringLiteral("qmr/configs.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object().value(key);
}

} // namespace

QString getString(const QString& key, unsigned)
{
    const QJsonValue value = read(key);
    return value.isString() ? value.toString() : value.toVariant().toString();
}

int getInt(const QString& key, unsigned)
{
    const QJsonValue value = read(key);
    if (value.isString())
        return value.toString().toInt();
    const double number = value.toDouble();
    // A fraction or a number beyond 2147483647 either way gives 0, not a cut value: 7.0 gives 7,
    // 3.5 gives 0.
    return std::trunc(number) == number && std::abs(number) <= 2147483647.0 ? int(number) : 0;
}

} // namespace qmr::configs
