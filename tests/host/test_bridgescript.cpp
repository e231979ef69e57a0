#include "bridgescript.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace dorodaz::host;

// What runs in a frame of any origin is the same text for every process and names none of its
// secrets; the hello answer carries them, as ASCII JSON.
TEST(BridgeScript, TheScriptsHoldNoSecretAndTheHelloAnswerCarriesTheConfig)
{
    const BridgeConfig config = makeBridgeConfig({"Log", "Crypto", "Od\"d</script>\u00e9"}, true);
    const QString token = newToken();
    for (const QString& script : {bridgeScript(), closeScript(), wakeScript()}) {
        EXPECT_FALSE(script.isEmpty());
        for (const QString& secret : {config.marker.section(' ', 2), config.wake, token})
            EXPECT_FALSE(script.contains(secret)) << qPrintable(script.left(80));
    }
    EXPECT_EQ(bridgeScript(), bridgeScript());

    const QByteArray answer = helloAnswer(config, token);
    EXPECT_TRUE(std::all_of(answer.begin(), answer.end(), [](char c) { return c > 0 && c < 0x7f; }))
        << answer.constData();
    const QJsonObject parsed = QJsonDocument::fromJson(answer).object();
    EXPECT_EQ(parsed.value("names").toArray(), QJsonArray({"Log", "Crypto", "Od\"d</script>\u00e9"}));
    EXPECT_EQ(parsed.value("marker").toString(), config.marker);
    EXPECT_EQ(parsed.value("wake").toString(), config.wake);
    EXPECT_EQ(parsed.value("token").toString(), token);
    EXPECT_EQ(parsed.value("headless"), true);
    EXPECT_EQ(parsed.value("leaving").toString(), QStringLiteral("http://%1/").arg(kLeavingHost));
}

TEST(BridgeScript, MarkerWakeNameAndTokensAreNewEachTime)
{
    const BridgeConfig a = makeBridgeConfig({}, false);
    const BridgeConfig b = makeBridgeConfig({}, false);
    EXPECT_TRUE(a.marker.startsWith("ZuvEvazedazo bridge "));
    EXPECT_GE(a.marker.size(), 40);
    EXPECT_NE(a.marker, b.marker);
    EXPECT_NE(a.wake, b.wake);
    EXPECT_NE(a.marker, QLatin1String(kHelloPrompt));
    const QString token = newToken();
    EXPECT_EQ(token.size(), 32);
    EXPECT_NE(token, newToken());
}
