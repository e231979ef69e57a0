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
    for (const QString& script : {bridgeScript(), closeScript()}) {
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

// What goes to the main frame's realm is a script of its isolated world that hands the message on
// only in a document of the first origin, as the detail of an event named after the realm.
TEST(BridgeScript, APushCarriesTheMessageAsItsDetail)
{
    const QByteArray message = R"({"q":[["c",1,["%1 %2 \" \\ </script>"]]]})";
    const QString script = pushScript("http://127.0.0.1:8000", "abc123", message);
    const QString head = QStringLiteral("self.origin === \"http://127.0.0.1:8000\" && dispatchEvent(new "
                                        "CustomEvent(\"ZuvEvazedazo abc123\", {detail: ");
    ASSERT_TRUE(script.startsWith(head)) << qPrintable(script);
    ASSERT_TRUE(script.endsWith("}))")) << qPrintable(script);
    const QString literal = script.mid(head.size()).chopped(3);
    const QJsonArray parsed = QJsonDocument::fromJson("[" + literal.toUtf8() + "]").array();
    EXPECT_EQ(parsed.at(0).toString().toUtf8(), message);
}
