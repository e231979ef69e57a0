#pragma once
// Host helpers that shape asynchronous answers for pages and write JSON text.

#include <QJsonObject>
#include <QVariantMap>

#include <vector>

class KJSVariant;
using KJSVariantList = std::vector<KJSVariant>;

class KJSApiUtil
{
public:
    // The arguments of a page's function for one asynchronous answer: one object
    // {success, msg, data}, success true for a non-zero flag.
    static KJSVariantList getAsynRetValList(short success, const QString& msg, const QVariantMap& data);
    static KJSVariant ConvertQVariantToJSVariant(const QVariant& value);
};

class JsonHelper
{
public:
    static QString convertQJsonToString(const QJsonObject& object);
    static QString variantMapSerialize(const QVariantMap& map);
};
