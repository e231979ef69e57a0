#include "bridgechannel.h"

#include "framework/entry/factories.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace dorodaz;
using namespace dorodaz::host;

namespace {

const QUrl kLocalFrame("file:///");
const QString kMarker = QStringLiteral("ZuvEvazedazo bridge 1234");

QMap<QString, JsApiObjFactory> libraryObjects()
{
    QMap<QString, JsApiObjFactory> map;
    for (const FactoryEntry& entry : objectFactories())
        map.insert(QLatin1String(entry.key), entry.factory);
    return map;
}

// One view of a local page, with the library's objects, as the host wires it.
class BridgeChannelTest : public ::testing::Test
{
protected:
    BridgeChannelTest()
    {
        core.setFactories(libraryObjects());
        SetTBXJSCore(&core);
    }
    ~BridgeChannelTest() override { SetTBXJSCore(nullptr); }

    QJsonObject send(const QString& message, const QUrl& origin = kLocalFrame)
    {
        const std::optional<QByteArray> answer = channel.answer(origin, message);
        EXPECT_TRUE(answer.has_value()) << qPrintable(message);
        return answer ? QJsonDocument::fromJson(*answer).object() : QJsonObject();
    }
    QJsonObject call(const QString& token, const QJsonObject& request)
    {
        return send("call " + token + " " + QJsonDocument(request).toJson(QJsonDocument::Compact));
    }
    // The member id of a bound object's member.
    static int memberId(const QJsonObject& object, const QString& name)
    {
        for (const QJsonArray entries = object.value("m").toArray(); const QJsonValue& member : entries)
            if (member.toArray().at(0).toString() == name)
                return member.toArray().at(2).toInt();
        return -1;
    }

    KScriptCore core;
    const KOriginGuard guard{QUrl("file:///srv/pages/page.html")};
    std::vector<std::pair<QString, QByteArray>> delivered;
    KRealmTable realms{
        core, PageInfo{"webview-1", nullptr, {}, 0},
        [this](const QString& token, const QByteArray& message) { delivered.emplace_back(token, message); }};
    int documents = 0;
    KBridgeChannel channel{core, kMarker, guard, realms, [this] { ++documents; }};
};

} // namespace

TEST_F(BridgeChannelTest, OnlyTheExactMarkerMakesABridgeMessage)
{
    EXPECT_TRUE(channel.isBridgeMessage(kMarker));
    for (const QString& text : {QString(), QStringLiteral("x"), kMarker + " ", kMarker.chopped(1), kMarker.toUpper()})
        EXPECT_FALSE(channel.isBridgeMessage(text)) << qPrintable(text);
}

TEST_F(BridgeChannelTest, CallsTravelToTheCore)
{
    EXPECT_EQ(send("top abc"), QJsonObject({{"v", QJsonValue::Null}}));
    EXPECT_EQ(documents, 1);
    const QJsonObject crypto = call("abc", {{"op", "bind"}, {"name", "Crypto"}}).value("v").toObject();
    ASSERT_EQ(crypto.value("$"), "n");
    const QJsonObject answer = call("abc", {{"op", "call"},
                                            {"obj", crypto.value("id")},
                                            {"m", memberId(crypto, "c64Encode")},
                                            {"args", QJsonArray{"abc"}}});
    EXPECT_EQ(answer.value("v").toObject().value("v").toObject().value("data"), "X9sO");
}

// Forged requests from a frame that may not use the objects reach nothing: no answer, no
// realm, no page in the core, however well formed.
TEST_F(BridgeChannelTest, FramesOfAnotherOriginAreNotHeard)
{
    for (const char* origin : {"", "http://127.0.0.1:8000", "https://example.org", "data:text/html,x"}) {
        for (const char* message : {"top abc", "frame abc", R"(call abc {"op":"bind","name":"Crypto"})"})
            EXPECT_FALSE(channel.answer(QUrl(origin), message).has_value()) << origin << " " << message;
    }
    EXPECT_EQ(realms.size(), 0u);
    EXPECT_EQ(core.pageCount(), 0u);
    EXPECT_EQ(documents, 0);

    // Nor can they reach a realm that is open.
    send("top abc");
    const QJsonObject events = call("abc", {{"op", "bind"}, {"name", "Event"}}).value("v").toObject();
    const std::int32_t page = realms.find("abc");
    EXPECT_FALSE(channel.answer(QUrl(), "top evil").has_value());
    EXPECT_FALSE(channel.answer(QUrl(), R"(call abc {"op":"release","ids":[1]})").has_value());
    EXPECT_EQ(realms.find("abc"), page);
    EXPECT_EQ(realms.size(), 1u);
    EXPECT_TRUE(call("abc", {{"op", "call"}, {"obj", events.value("id")}, {"m", memberId(events, "getAllEventInfo")}})
                    .contains("v"));
}

TEST_F(BridgeChannelTest, MalformedMessagesGetAnError)
{
    send("top abc");
    const QString tooLong(65, 'a');
    const QString malformed[] = {
        "",         "top",       "top ",    "topabc",      "top abc extra",  "frame",    "frame a b",
        "call abc", "bogus abc", "top a/c", "top a\u00e9", "top " + tooLong, " top abc", "call  {}",
    };
    for (const QString& message : malformed)
        EXPECT_EQ(send(message), QJsonObject({{"e", "malformed message"}})) << qPrintable(message);
    EXPECT_EQ(realms.size(), 1u);

    // Well enveloped, the core judges the request itself.
    EXPECT_EQ(send("call abc not json").value("e"), "malformed request");
    EXPECT_EQ(send("call abc [1,2]").value("e"), "malformed request");
    EXPECT_EQ(call("abc", {{"op", "nothing"}}).value("e"), "unknown request");
    EXPECT_EQ(call("abc", {{"op", "bind"}, {"name", "Nothing"}}).value("e"), "no object named Nothing");
    EXPECT_EQ(call("abc", {{"op", "call"}, {"obj", 99}, {"m", 0}}).value("e"), "unknown object");
    const QJsonObject crypto = call("abc", {{"op", "bind"}, {"name", "Crypto"}}).value("v").toObject();
    for (const QJsonValue& member : {QJsonValue(99), QJsonValue(-1), QJsonValue("0"), QJsonValue(0.5)})
        EXPECT_EQ(call("abc", {{"op", "call"}, {"obj", crypto.value("id")}, {"m", member}}).value("e"),
                  "unknown member");
    EXPECT_EQ(call("abc", {{"op", "get"}, {"obj", crypto.value("id")}, {"m", 0}}).value("e"), "unknown member");
    EXPECT_EQ(call("abc", {{"op", "call"},
                           {"obj", crypto.value("id")},
                           {"m", memberId(crypto, "c64Encode")},
                           {"args", QJsonArray{QJsonObject{{"$", "x"}}}}})
                  .value("e"),
              "malformed value");
    // and still answers.
    EXPECT_TRUE(call("abc", {{"op", "bind"}, {"name", "Event"}}).contains("v"));
}

// Each frame's script world is a page of its own; a new main-frame document ends them all.
TEST_F(BridgeChannelTest, RealmsComeAndGo)
{
    send("top main");
    send("frame sub");
    send("frame sub");
    EXPECT_EQ(realms.size(), 2u);
    EXPECT_EQ(core.pageCount(), 2u);
    EXPECT_EQ(documents, 1);
    EXPECT_NE(realms.find("main"), realms.find("sub"));
    EXPECT_EQ(send(R"(call nobody {"op":"bind","name":"Event"})").value("e"), "the page is gone");

    // A listener in the subframe hears an event the main frame sends to all pages, later.
    const QJsonObject subEvents = call("sub", {{"op", "bind"}, {"name", "Event"}}).value("v").toObject();
    call("sub", {{"op", "call"},
                 {"obj", subEvents.value("id")},
                 {"m", memberId(subEvents, "addEventListener")},
                 {"args", QJsonArray{"ping", QJsonObject{{"$", "f"}, {"id", 7}}}}});
    const QJsonObject mainEvents = call("main", {{"op", "bind"}, {"name", "Event"}}).value("v").toObject();
    const QJsonObject fired = call("main", {{"op", "call"},
                                            {"obj", mainEvents.value("id")},
                                            {"m", memberId(mainEvents, "dispatchEvent")},
                                            {"args", QJsonArray{"ping", false, 1}}});
    EXPECT_FALSE(fired.contains("q")); // nothing for the caller's own world
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].first, "sub");
    EXPECT_EQ(QJsonDocument::fromJson(delivered[0].second).object().value("q"),
              QJsonArray({QJsonArray{"c", 7, QJsonArray{1}}}));

    send("top next");
    // The document that gave way still takes the calls it makes while it leaves, until the new one
    // has loaded.
    EXPECT_TRUE(call("sub", {{"op", "bind"}, {"name", "Event"}}).contains("v"));
    realms.closeRetired();
    EXPECT_EQ(realms.size(), 1u);
    EXPECT_EQ(core.pageCount(), 1u);
    EXPECT_EQ(documents, 2);
    EXPECT_EQ(call("sub", {{"op", "bind"}, {"name", "Event"}}).value("e"), "the page is gone");
    EXPECT_EQ(call("main", {{"op", "bind"}, {"name", "Event"}}).value("e"), "the page is gone");

    // The listener went with its page: nothing more reaches it.
    const QJsonObject nextEvents = call("next", {{"op", "bind"}, {"name", "Event"}}).value("v").toObject();
    call("next", {{"op", "call"},
                  {"obj", nextEvents.value("id")},
                  {"m", memberId(nextEvents, "dispatchEvent")},
                  {"args", QJsonArray{"ping", false, 2}}});
    EXPECT_EQ(delivered.size(), 1u);

    realms.closeAll();
    EXPECT_EQ(core.pageCount(), 0u);
}

TEST(RealmTable, ClosesItsPagesWhenItGoes)
{
    KScriptCore core;
    {
        KRealmTable realms(core, PageInfo{}, [](const QString&, const QByteArray&) {});
        const std::int32_t first = realms.open("a");
        EXPECT_GT(first, 0);
        EXPECT_EQ(realms.open("a"), first);
        EXPECT_NE(realms.open("b"), first);
        EXPECT_EQ(realms.find("c"), 0);
        EXPECT_EQ(core.pageCount(), 2u);
    }
    EXPECT_EQ(core.pageCount(), 0u);
}

TEST(RealmTable, GivesItsRealmsTheLoadTimesAndTheProcess)
{
    KScriptCore core;
    KRealmTable realms(core, PageInfo{}, [](const QString&, const QByteArray&) {});
    realms.setProcessId(4242);
    realms.markLoad(KScriptPage::Timing::LoadStarted);
    IJSBrowser* early = core.browser(realms.open("early"));
    realms.markLoad(KScriptPage::Timing::LoadFinished);
    IJSBrowser* late = core.browser(realms.open("late"));
    for (IJSBrowser* page : {early, late}) {
        ASSERT_TRUE(page);
        const std::int64_t* t = page->timingRecord();
        EXPECT_GT(t[2], 0) << "load started";
        EXPECT_GE(t[4], t[2]) << "load finished";
        EXPECT_EQ(page->processId(), 4242);
    }
    realms.markLoad(KScriptPage::Timing::LoadStarted);
    EXPECT_EQ(core.browser(realms.open("next"))->timingRecord()[4], 0) << "a new load forgets the last one's end";
}
