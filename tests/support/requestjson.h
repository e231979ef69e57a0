#pragma once
// A request as the script core read it, turned back into Qt's JSON, and a check that the core's
// reader and QJsonDocument agree on a text: both refuse it, or both read the same object with
// the same keys in the same order.

#include "dorodaz/script/request.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

inline QJsonValue requestToJson(const dorodaz::request::Document& document, const dorodaz::request::Value& value)
{
    using dorodaz::request::Value;
    switch (value.type) {
    case Value::Null:
        return QJsonValue(QJsonValue::Null);
    case Value::False:
    case Value::True:
        return value.type == Value::True;
    case Value::Number:
        return value.number;
    case Value::String:
        return document.text(value);
    case Value::Array: {
        QJsonArray items;
        for (const std::uint32_t item : document.items(value))
            items.append(requestToJson(document, document.at(item)));
        return items;
    }
    case Value::Object: {
        QJsonObject members;
        for (const auto& [key, item] : document.members(value))
            members.insert(key, requestToJson(document, document.at(item)));
        return members;
    }
    }
    return {};
}

// Numbers as the script core reads them, in double precision: QJsonDocument keeps a whole number
// in 64 bits, but hands it out as a double.
inline QJsonValue inDoubles(const QJsonValue& value)
{
    if (value.isDouble())
        return value.toDouble();
    if (value.isArray()) {
        QJsonArray items;
        for (const QJsonArray list = value.toArray(); const QJsonValue& item : list)
            items.append(inDoubles(item));
        return items;
    }
    if (value.isObject()) {
        QJsonObject members = value.toObject();
        for (auto it = members.begin(); it != members.end(); ++it)
            it.value() = inDoubles(it.value());
        return members;
    }
    return value;
}

// Whether an object anywhere in the value reads in a way QJsonDocument leaves to chance or to a
// quirk: a key with a NUL in it, which it compares only up to the NUL, so that "a\0x" and "a\0y"
// are one key to it; or a key repeated in an object of more than 16 members, of which it keeps
// the last only in smaller objects (its sort of the members is not stable past that). No page
// sends either, so only whether such a text is read at all is compared.
inline bool holdsKeysQtReadsByChance(const dorodaz::request::Document& document, const dorodaz::request::Value& value)
{
    using dorodaz::request::Value;
    if (value.type == Value::Array) {
        const auto items = document.items(value);
        return std::any_of(items.begin(), items.end(),
                           [&](std::uint32_t item) { return holdsKeysQtReadsByChance(document, document.at(item)); });
    }
    if (value.type != Value::Object)
        return false;
    if (value.size > 16 && document.members(value).size() < value.size)
        return true;
    for (std::uint32_t i = document.indexOf(value) + 1, n = 0; n < value.size; ++n) {
        const Value& key = document.at(i);
        if (document.text(key).contains(QChar(0)) || holdsKeysQtReadsByChance(document, document.at(key.next)))
            return true;
        i = document.at(key.next).next;
    }
    return false;
}

// Empty when they agree; otherwise what differs.
inline QString requestDisagreement(const QByteArray& text)
{
    dorodaz::request::Document ours;
    const bool read = ours.read(text);
    const QJsonDocument qt = QJsonDocument::fromJson(text);
    if (read != qt.isObject())
        return read ? QStringLiteral("read, but Qt refuses it") : QStringLiteral("refused, but Qt reads it");
    if (!read || holdsKeysQtReadsByChance(ours, ours.root()))
        return {};
    // As maps: a QJsonObject made by inserting orders its keys otherwise than a parsed one.
    if (requestToJson(ours, ours.root()).toVariant() != inDoubles(qt.object()).toVariant())
        return QStringLiteral("read as another value");
    QStringList keys, theirs;
    for (const auto& member : ours.members(ours.root()))
        keys.append(member.first);
    const QJsonObject object = qt.object();
    for (auto it = object.begin(); it != object.end(); ++it)
        theirs.append(it.key());
    // Qt orders keys from U+D800 on one way when they came escaped and another when they came as
    // UTF-8; the reader keeps to code points. Below that both orders are the same.
    const bool low = std::all_of(keys.begin(), keys.end(), [](const QString& key) {
        return std::all_of(key.begin(), key.end(), [](QChar c) { return c.unicode() < 0xD800; });
    });
    if (low && keys != theirs)
        return QStringLiteral("keys in another order");
    return {};
}
