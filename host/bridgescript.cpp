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

QString randomText()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof words).toHex());
}

// A JavaScript literal of the value: ASCII JSON, which is valid script.
QString literal(const QJsonValue& value) { return codec::fromAscii(codec::toAscii(value)); }

QString resourceScript(const QString& name)
{
    loadBridgeResource();
    QFile file(QStringLiteral(":/dorodaz/") + name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

BridgeConfig makeBridgeConfig(const QStringList& names, const QString& origin, bool headless)
{
    return {names, origin, QStringLiteral("ZuvEvazedazo bridge ") + randomText(),
            QStringLiteral("__ZuvEvazedazo_") + randomText(), headless};
}

QString bridgeScript(const BridgeConfig& config)
{
    QString script = resourceScript(QStringLiteral("bridge.js"));
    const QJsonObject values{
        {QStringLiteral("names"), QJsonArray::fromStringList(config.names)},
        {QStringLiteral("origin"), config.origin},
        {QStringLiteral("marker"), config.marker},
        {QStringLiteral("delivery"), config.delivery},
        {QStringLiteral("headless"), config.headless},
        {QStringLiteral("leaving"), QStringLiteral("http://%1/%2/").arg(QLatin1String(kLeavingHost), config.delivery)}};
    return script.replace(QLatin1String("__BRIDGE_CONFIG__"), literal(values));
}

QString closeMarker(const BridgeConfig& config) { return config.marker + QStringLiteral(" close"); }

QString closeScript(const BridgeConfig& config)
{
    return resourceScript(QStringLiteral("closeself.js"))
        .replace(QLatin1String("__CLOSE_MARKER__"), literal(closeMarker(config)));
}

QString deliveryScript(const BridgeConfig& config, const QString& token, const QByteArray& message)
{
    // The message is the core's ASCII JSON, which is a script literal of its value as it stands:
    // the page reads it once, as the script, and parses nothing more.
    const QString deliver = QStringLiteral("window[%1]").arg(literal(config.delivery));
    // Its value: whether a frame of that token was found; undefined when this document has no bridge.
    return QStringLiteral("typeof %1 === 'function' ? %1(%2, %3) : undefined")
        .arg(deliver, literal(token), codec::fromAscii(message));
}

} // namespace dorodaz::host
