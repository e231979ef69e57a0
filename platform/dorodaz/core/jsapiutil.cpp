#include "dorodaz/jsapiutil.h"

#include "values/conversions.h"
#include "values/kjsvariant.h"

#include <QJsonDocument>

KJSVariantList KJSApiUtil::getAsynRetValList(short success, const QString& msg, const QVariantMap& data)
{
    const QVariantMap answer{
        {QStringLiteral("success"), success != 0},
        {QStringLiteral("msg"), msg},
        {QStringLiteral("data"), data},
    };
    return {variantFromQVariant(answer)};
}

KJSVariant KJSApiUtil::ConvertQVariantToJSVariant(const QVariant& value) { return variantFromQVariant(value); }

QString JsonHelper::convertQJsonToString(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QString JsonHelper::variantMapSerialize(const QVariantMap& map)
{
    return convertQJsonToString(QJsonObject::fromVariantMap(map));
}
