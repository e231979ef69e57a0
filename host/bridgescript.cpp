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
    loadBridgeResource();
    QFile file(QStringLiteral(":/dorodaz/") + name);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

} // namespace

QString newToken()
{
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

QString wakeScript()
{
    return QStringLiteral("typeof ZuvEvazedazoHost === 'object' && ZuvEvazedazoHost !== null && "
                          "typeof ZuvEvazedazoHost.wake === 'function' && ZuvEvazedazoHost.wake(), undefined");
}

} // namespace dorodaz::host
