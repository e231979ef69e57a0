#include "scriptpage.h"

#include "dorodaz/profile.h"
#include "dorodaz/script/codec.h"
#include "framework/entry/factories.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>

#include <ostream>

namespace js {

QJsonValue undefined() { return QJsonObject{{"$", "u"}}; }
QJsonValue date(double msecs) { return QJsonObject{{"$", "d"}, {"v", msecs}}; }
bool isUndefined(const QJsonValue& value) { return value.toObject().value("$") == QLatin1String("u"); }

} // namespace js

void PrintTo(const QJsonValue& value, std::ostream* out)
{
    *out << QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1).toStdString();
}
void PrintTo(const QJsonObject& value, std::ostream* out) { PrintTo(QJsonValue(value), out); }
void PrintTo(const QJsonArray& value, std::ostream* out) { PrintTo(QJsonValue(value), out); }

QJsonObject ok(const QJsonValue& data, const QString& msg)
{
    QJsonObject o{{"success", true}, {"data", data}};
    if (!msg.isEmpty())
        o.insert("msg", msg);
    return o;
}

QJsonObject failed(int code, const QString& msg)
{
    QJsonObject o{{"success", false}, {"code", code}};
    if (!msg.isEmpty())
        o.insert("msg", msg);
    return o;
}

ScriptPage::ScriptPage(HWND window) : m_core(std::make_unique<dorodaz::KScriptCore>())
{
    dorodaz::KProfile::open(m_profile.path());
    QMap<QString, JsApiObjFactory> factories;
    for (const FactoryEntry& entry : objectFactories())
        factories.insert(QLatin1String(entry.key), entry.factory);
    m_core->setFactories(factories);
    dorodaz::SetTBXJSCore(m_core.get());
    m_browserId = m_core->openPage({QStringLiteral("test-view"), window, {}, 1}, this);
}

ScriptPage::~ScriptPage()
{
    m_core.reset();
    dorodaz::SetTBXJSCore(nullptr);
}

ScriptPage::Function::operator QJsonValue() const { return QJsonObject{{"$", "f"}, {"id", id}}; }

ScriptPage::Function ScriptPage::function(std::function<void(const QJsonArray&)> onCall)
{
    const int id = m_nextFunction++;
    m_functions[id] = std::move(onCall);
    m_calls[id];
    return {id};
}

const std::vector<QJsonArray>& ScriptPage::calls(const Function& f) const { return m_calls.at(f.id); }

void ScriptPage::close() { m_core->closePage(m_browserId); }

QByteArray ScriptPage::send(const QByteArray& request) { return m_core->handleMessage(m_browserId, request); }

QJsonValue ScriptPage::handle(const QJsonObject& message)
{
    QJsonValue value = fromWire(message.value("v"));
    // As the bridge runs the stream: each number once, in order.
    const QJsonArray items = message.value("q").toArray();
    const qint64 first = qint64(message.value("n").toDouble());
    if (!items.isEmpty() && first > m_ran + 1)
        ADD_FAILURE() << "items " << m_ran + 1 << " to " << first - 1 << " never arrived";
    for (int i = 0; i < items.size(); ++i) {
        if (first + i <= m_ran)
            continue;
        m_ran = first + i;
        const QJsonArray item = items.at(i).toArray();
        if (item.at(0) == QLatin1String("c")) {
            const int id = item.at(1).toInt();
            QJsonArray args;
            for (const QJsonArray entries = item.at(2).toArray(); const QJsonValue& arg : entries)
                args.append(fromWire(arg));
            m_calls[id].push_back(args);
            if (const auto it = m_functions.find(id); it != m_functions.end() && it->second)
                it->second(args);
        } else if (item.at(0) == QLatin1String("s")) {
            const bool fulfilled = item.at(2).toBool();
            m_settled[item.at(1).toDouble()] = {fulfilled, fulfilled ? fromWire(item.at(3)) : item.at(3)};
        } else if (item.at(0) == QLatin1String("d")) {
            m_functions.erase(item.at(1).toInt());
            m_released.insert(item.at(1).toInt());
        }
    }
    return value;
}

void ScriptPage::post(const QByteArray& message)
{
    ++m_posted;
    handle(QJsonDocument::fromJson(message).object());
}

QJsonValue ScriptPage::toWire(const QJsonValue& value) const
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonArray entries = value.toArray(); const QJsonValue& item : entries)
            out.append(toWire(item));
        return out;
    }
    if (!value.isObject())
        return value;
    const QJsonObject o = value.toObject();
    if (o.contains("$"))
        return o; // already tagged: undefined, dates, functions, native objects
    QJsonObject members;
    for (auto it = o.begin(); it != o.end(); ++it)
        members.insert(it.key(), toWire(it.value()));
    return QJsonObject{{"$", "o"}, {"v", members}};
}

QJsonValue ScriptPage::fromWire(const QJsonValue& value)
{
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonArray entries = value.toArray(); const QJsonValue& item : entries)
            out.append(fromWire(item));
        return out;
    }
    const QJsonObject o = value.toObject();
    if (o.value("$") != QLatin1String("o"))
        return value;
    QJsonObject plain;
    const QJsonObject members = o.value("v").toObject();
    for (auto it = members.begin(); it != members.end(); ++it)
        plain.insert(it.key(), fromWire(it.value()));
    return plain;
}

QJsonValue ScriptPage::bind(const QString& name)
{
    if (const auto it = m_bound.find(name); it != m_bound.end())
        return it->second;
    const QJsonObject answer =
        QJsonDocument::fromJson(
            send(dorodaz::codec::toAscii(QJsonObject{{"op", "bind"}, {"name", name}, {"a", m_ran}})))
            .object();
    if (answer.contains("e")) {
        ADD_FAILURE() << "binding " << name.toStdString() << ": " << answer.value("e").toString().toStdString();
        return {};
    }
    return m_bound[name] = handle(answer);
}

QStringList ScriptPage::members(const QJsonValue& object) const
{
    QStringList names;
    for (const QJsonArray entries = object.toObject().value("m").toArray(); const QJsonValue& member : entries)
        names << member.toArray().at(0).toString();
    return names;
}

int ScriptPage::memberId(const QJsonValue& object, const QString& member, int kind) const
{
    for (const QJsonArray entries = object.toObject().value("m").toArray(); const QJsonValue& entry : entries) {
        const QJsonArray m = entry.toArray();
        if (m.at(0) == member && m.at(1).toInt() == kind)
            return m.at(2).toInt();
    }
    return -1;
}

ScriptPage::Answer ScriptPage::tryCallOn(const QJsonValue& object, const QString& member, const QJsonArray& args)
{
    const QJsonObject request{{"op", "call"},
                              {"obj", object.toObject().value("id")},
                              {"m", memberId(object, member, 0)},
                              {"args", toWire(args)},
                              {"a", m_ran}};
    const QJsonObject answer = QJsonDocument::fromJson(send(dorodaz::codec::toAscii(request))).object();
    Answer out;
    out.error = answer.value("e").toString();
    out.value = handle(answer);
    return out;
}

QJsonValue ScriptPage::callOn(const QJsonValue& object, const QString& member, const QJsonArray& args)
{
    const Answer answer = tryCallOn(object, member, args);
    if (!answer.error.isEmpty())
        ADD_FAILURE() << member.toStdString() << ": " << answer.error.toStdString();
    return answer.value;
}

ScriptPage::Answer ScriptPage::tryCall(const QString& objectMember, const QJsonArray& args)
{
    const int dot = objectMember.lastIndexOf('.');
    return tryCallOn(bind(objectMember.left(dot)), objectMember.mid(dot + 1), args);
}

QJsonValue ScriptPage::call(const QString& objectMember, const QJsonArray& args)
{
    const Answer answer = tryCall(objectMember, args);
    if (!answer.error.isEmpty())
        ADD_FAILURE() << objectMember.toStdString() << ": " << answer.error.toStdString();
    return answer.value;
}

QJsonValue ScriptPage::get(const QJsonValue& object, const QString& member)
{
    const QJsonObject request{
        {"op", "get"}, {"obj", object.toObject().value("id")}, {"m", memberId(object, member, 1)}, {"a", m_ran}};
    const QJsonObject answer = QJsonDocument::fromJson(send(dorodaz::codec::toAscii(request))).object();
    if (answer.contains("e"))
        ADD_FAILURE() << member.toStdString() << ": " << answer.value("e").toString().toStdString();
    return handle(answer);
}

ScriptPage::Settled ScriptPage::await(const QJsonValue& promise, int timeoutMs)
{
    const QJsonObject o = promise.toObject();
    if (o.value("$") != QLatin1String("p")) {
        ADD_FAILURE() << "not a promise: " << QJsonDocument(o).toJson().toStdString();
        return {false, {}};
    }
    const double id = o.value("id").toDouble();
    if (!waitFor([&] { return m_settled.count(id) != 0; }, timeoutMs)) {
        ADD_FAILURE() << "the promise never settled";
        return {false, {}};
    }
    return m_settled.at(id);
}

bool ScriptPage::waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}
