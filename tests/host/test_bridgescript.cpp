#include "bridgescript.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

using namespace dorodaz::host;

namespace {

// The config as the script holds it: the literal after "const config = ".
QJsonObject embeddedConfig(const QString& script)
{
    const QRegularExpression line(QStringLiteral("const config = (.*);\n"));
    const QRegularExpressionMatch match = line.match(script);
    return match.hasMatch() ? QJsonDocument::fromJson(match.captured(1).toUtf8()).object() : QJsonObject();
}

} // namespace

TEST(BridgeScript, EmbedsTheConfigAsAsciiJson)
{
    const BridgeConfig config = makeBridgeConfig({"Log", "Crypto", "Od\"d</script>\u00e9"}, "file://", true);
    const QString script = bridgeScript(config);

    EXPECT_FALSE(script.contains("__BRIDGE_CONFIG__"));
    const QJsonObject embedded = embeddedConfig(script);
    EXPECT_EQ(embedded.value("names").toArray(), QJsonArray({"Log", "Crypto", "Od\"d</script>\u00e9"}));
    EXPECT_EQ(embedded.value("origin").toString(), "file://");
    EXPECT_EQ(embedded.value("marker").toString(), config.marker);
    EXPECT_EQ(embedded.value("delivery").toString(), config.delivery);
    EXPECT_EQ(embedded.value("headless"), true);
    const QString line = script.section("const config = ", 1).section('\n', 0, 0);
    EXPECT_TRUE(std::all_of(line.begin(), line.end(), [](QChar c) { return c.unicode() < 0x80; })) << qPrintable(line);
}

TEST(BridgeScript, MarkerAndDeliveryAreNewEachTime)
{
    const BridgeConfig a = makeBridgeConfig({}, "file://", false);
    const BridgeConfig b = makeBridgeConfig({}, "file://", false);
    EXPECT_TRUE(a.marker.startsWith("ZuvEvazedazo bridge "));
    EXPECT_GE(a.marker.size(), 40);
    EXPECT_NE(a.marker, b.marker);
    EXPECT_NE(a.delivery, b.delivery);
    EXPECT_NE(a.delivery, a.marker);
}

TEST(BridgeScript, DeliveryCarriesTheMessageAsItsValue)
{
    const BridgeConfig config = makeBridgeConfig({}, "file://", false);
    const QByteArray message = R"({"q":[["c",1,["%1 %2 \" \\ </script>"]]]})";
    const QString script = deliveryScript(config, "abc123", message);
    // The call's arguments, as a JSON array, are the token and the message's value.
    const QString call = QStringLiteral("window[\"%1\"](").arg(config.delivery);
    const int start = script.lastIndexOf(call);
    ASSERT_GE(start, 0) << qPrintable(script);
    const QString end = QStringLiteral(") : undefined");
    ASSERT_TRUE(script.endsWith(end)) << qPrintable(script);
    const QString arguments = script.mid(start + call.size()).chopped(end.size());
    const QJsonArray parsed = QJsonDocument::fromJson("[" + arguments.toUtf8() + "]").array();
    EXPECT_EQ(parsed, QJsonArray({"abc123", QJsonDocument::fromJson(message).object()}));
}
