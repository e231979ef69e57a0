/*
 * Builds the texts the host hands to a view's frames: the script sources read from the resources,
 * the answer to a hello, and the script that pushes a message into the main frame. Messages are
 * ASCII JSON, which lets withWaiting() splice by byte position and pushScript() quote with little
 * escaping.
 */
#include "bridgescript.h"

#include "dorodaz/script/codec.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>

// The scripts are resources of a static library, which a program keeps only when it asks for it.
static void loadBridgeResource() { Q_INIT_RESOURCE(host); }

namespace dorodaz::host {

namespace {

QString resourceScript(const QString& name)
{
    // Must run before the open below. Q_INIT_RESOURCE cannot be used inside a namespace, hence the
    // helper at file scope.
    loadBridgeResource();
    QFile file(QStringLiteral(":/dorodaz/") + name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString newToken()
{
    // Four 32-bit words make 32 hex digits, well within the 64 characters the channel accepts for
    // a token.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

BridgeConfig makeBridgeConfig(const QStringList& names, bool headless)
{
    return {names, QStringLiteral("ZuvEvazedazo bridge ") + newToken(), QStringLiteral("__ZuvEvazedazo_") + newToken(),
            headless};
}

QByteArray helloAnswer(const BridgeConfig& config, const QString& token)
{
    return codec::toAscii(QJsonObject{{QStringLiteral("names"), QJsonArray::fromStringList(config.names)},
                                      {QStringLiteral("marker"), config.marker},
                                      {QStringLiteral("wake"), config.wake},
                                      {QStringLiteral("headless"), config.headless},
                                      {QStringLiteral("leaving"), QStringLiteral("http://%1/").arg(kLeavingHost)},
                                      {QStringLiteral("token"), token}});
}

QString bridgeScript() { return resourceScript(QStringLiteral("bridge.js")); }

QString closeScript() { return resourceScript(QStringLiteral("closeself.js")); }

QByteArray withWaiting(QByteArray message, const QStringList& waiting)
{
    // Tokens are letters and digits: each is its own JSON text between quotes.
    QByteArray list = "\"w\":[";
    for (const QString& token : waiting)
        list += (list.endsWith('[') ? "\"" : ",\"") + token.toLatin1() + '"';
    list += ']';
    // "{}" has size 2 and needs no comma; {"e":1} with realm a waiting becomes {"w":["a"],"e":1}.
    if (message.size() > 2)
        list += ',';
    return message.insert(1, list);
}

QString pushScript(const QString& origin, const QString& token, const QByteArray& message)
{
    // The message is ASCII JSON: as a script text, only its quotes and backslashes need escaping.
    QByteArray text;
    text.reserve(message.size() + message.size() / 8 + 16);
    text += '"';
    for (const char c : message) {
        if (c == '"' || c == '\\')
            text += '\\';
        text += c;
    }
    text += '"';
    // One arg() call fills all three places in a single pass, so a "%2" inside a value stays as it
    // is; chained calls could replace it. The first two values bring their own quotes.
    return QStringLiteral("self.origin === %1 && dispatchEvent(new CustomEvent(%2, {detail: %3}))")
        .arg(codec::fromAscii(codec::toAscii(origin)),
             codec::fromAscii(codec::toAscii(QStringLiteral("ZuvEvazedazo ") + token)), QString::fromLatin1(text));
}

} // namespace dorodaz::host
