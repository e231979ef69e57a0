/*
 * Sends the bridge channel the messages a frame would send, and checks the answers together with
 * the realm table and the core's page count. A hello opens a realm, which is a page in the core,
 * and answers a token. Later messages carry a verb, that token and a JSON request; the channel
 * finds the realm by the token and lets the core bind objects and call their members by id. What
 * the core sends to another realm is queued until that realm fetches it. The last tests drive the
 * realm table without a channel.
 */
#include "bridgechannel.h"

#include "framework/entry/factories.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace dorodaz;
using namespace dorodaz::host;

namespace {

const QUrl kLocalFrame("file:///");

// Keyed by the name that a bind request gives, so the channel's tests reach the same objects as
// the library's export.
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
    // The factories have to be set before the first bind. The core is also made the process-wide
    // one, which the destructor undoes before the member core is destroyed, so no pointer to it is
    // left for the next test.
    BridgeChannelTest()
    {
        core.setFactories(libraryObjects());
        SetTBXJSCore(&core);
    }
    ~BridgeChannelTest() override { SetTBXJSCore(nullptr); }

    // Sends a message under the marker, as a page's bridge script would. No answer at all fails
    // the test and gives an empty object, so the caller's lookups find nothing but do not crash.
    QJsonObject send(const QString& message, const QUrl& origin = kLocalFrame)
    {
        const std::optional<QByteArray> answer = channel.answer(origin, config.marker, message);
        EXPECT_TRUE(answer.has_value()) << qPrintable(message);
        return answer ? QJsonDocument::fromJson(*answer).object() : QJsonObject();
    }
    // Opens a realm as a frame's hello does, and answers its token.
    QString hello(const char* which)
    {
        const std::optional<QByteArray> answer = channel.answer(kLocalFrame, kHelloPrompt, which);
        EXPECT_TRUE(answer.has_value()) << which;
        // An empty token comes back when the hello was refused, after the failure has been
        // recorded.
        return answer ? QJsonDocument::fromJson(*answer).object().value("token").toString() : QString();
    }
    // Builds the envelope: verb, space, token, space, JSON on one line. With the token abc a bind
    // reads: call abc {"name":"Crypto","op":"bind"}.
    QJsonObject call(const QString& token, const QJsonObject& request, const char* verb = "call")
    {
        return send(QStringLiteral("%1 %2 ").arg(QLatin1String(verb), token) +
                    QJsonDocument(request).toJson(QJsonDocument::Compact));
    }
    // The member id of a bound object's member.
    static int memberId(const QJsonObject& object, const QString& name)
    {
        // A bound object lists its members under m as arrays, with the name at 0 and the id at 2.
        // The array is kept in a variable of the loop, since a range taken from a temporary object
        // would be gone during the iteration.
        for (const QJsonArray entries = object.value("m").toArray(); const QJsonValue& member : entries)
            if (member.toArray().at(0).toString() == name)
                return member.toArray().at(2).toInt();
        // Ids are not negative: the core answers -1 with "unknown member", so a wrong name shows
        // up in the answer of the call.
        return -1;
    }

    // The order of the members matters. realms and channel refer to those above them, and
    // destruction runs the other way round, so realms closes its pages while the core still
    // exists.
    KScriptCore core;
    const BridgeConfig config = makeBridgeConfig({"Crypto", "Event"}, false);
    const KOriginGuard guard{QUrl("file:///srv/pages/page.html")};
    int wakes = 0;
    // The callback counts how often the table asks for the main frame to be woken.
    KRealmTable realms{core, PageInfo{"webview-1", nullptr, {}, 0}, [this] { ++wakes; }};
    int documents = 0;
    // This callback runs when the main frame has a new document, and documents counts that.
    KBridgeChannel channel{core, config, guard, realms, [this] { ++documents; }};
};

} // namespace

TEST_F(BridgeChannelTest, OnlyTheMarkerOrTheHelloMakeABridgeMessage)
{
    EXPECT_TRUE(channel.isBridgeMessage(config.marker));
    EXPECT_TRUE(channel.isBridgeMessage(kHelloPrompt));
    // The comparison is exact: a space added, a character cut off or a change to upper case makes
    // the text an ordinary prompt of the page.
    for (const QString& text : {QString(), QStringLiteral("x"), config.marker + " ", config.marker.chopped(1),
                                config.marker.toUpper(), QStringLiteral("ZuvEvazedazo bridge ")})
        EXPECT_FALSE(channel.isBridgeMessage(text)) << qPrintable(text);
}

TEST_F(BridgeChannelTest, AHelloOpensARealmAndCallsTravelToTheCore)
{
    const std::optional<QByteArray> answer = channel.answer(kLocalFrame, kHelloPrompt, "hello top");
    ASSERT_TRUE(answer);
    const QJsonObject hello = QJsonDocument::fromJson(*answer).object();
    // The frame learns the marker here and has to send it with each later message.
    EXPECT_EQ(hello.value("marker").toString(), config.marker);
    EXPECT_EQ(hello.value("names").toArray(), QJsonArray({"Crypto", "Event"}));
    const QString token = hello.value("token").toString();
    // A hello from the top frame counts as a new document.
    EXPECT_EQ(documents, 1);
    EXPECT_TRUE(realms.isOpen(token));
    // Anything else with the hello's text is a prompt of the page's own.
    for (const char* message : {"", "hello", "hello top ", "call abc {}"})
        EXPECT_FALSE(channel.answer(kLocalFrame, kHelloPrompt, message).has_value()) << message;

    // The bound object comes back as a value tagged n, with an id for later calls and its list of
    // members.
    const QJsonObject crypto = call(token, {{"op", "bind"}, {"name", "Crypto"}}).value("v").toObject();
    ASSERT_EQ(crypto.value("$"), "n");
    const QJsonObject encoded = call(token, {{"op", "call"},
                                             {"obj", crypto.value("id")},
                                             {"m", memberId(crypto, "c64Encode")},
                                             {"args", QJsonArray{"abc"}}});
    // The first v is the value of the reply. The object in it keeps its fields in a second v, and
    // data is read from there.
    EXPECT_EQ(encoded.value("v").toObject().value("v").toObject().value("data"), "X9sO");
}

// Requests from a frame the browser reports of another origin reach nothing, whatever they know:
// no answer, no realm, no page in the core; nor do their beacons.
TEST_F(BridgeChannelTest, FramesOfAnotherOriginAreNotHeard)
{
    const QString token = hello("hello top");
    const QJsonObject events = call(token, {{"op", "bind"}, {"name", "Event"}}).value("v").toObject();
    // Kept so that the end of the test can tell the same page from one that was closed and opened
    // again.
    const std::int32_t page = realms.find(token);
    for (const char* origin : {"", "http://127.0.0.1:8000", "https://example.org", "data:text/html,x"}) {
        for (const char* message : {"hello top", "hello frame"})
            EXPECT_FALSE(channel.answer(QUrl(origin), kHelloPrompt, message).has_value()) << origin << message;
        for (const char* verb : {"call", "wake", "lost"}) {
            // One text that would do harm under each of the three verbs: it asks to release object
            // 1 and reports the token's own realm as lost. The token stands both in the envelope
            // and in the list, as %2 occurs twice.
            const QString message = QStringLiteral("%1 %2 {\"op\":\"release\",\"ids\":[1],\"lost\":[\"%2\"]}")
                                        .arg(QLatin1String(verb), token);
            EXPECT_FALSE(channel.answer(QUrl(origin), config.marker, message).has_value()) << origin << verb;
        }
        // A beacon has no answer to check, so its effect is looked for after the loop, in the
        // realm and in the Event object.
        channel.leaving(QUrl(origin), token, u"gone", {});
        channel.leaving(QUrl(origin), token, u"call", R"({"op":"release","ids":[1]})");
    }
    EXPECT_EQ(realms.find(token), page);
    EXPECT_TRUE(realms.isOpen(token));
    EXPECT_EQ(realms.size(), 1u);
    EXPECT_EQ(core.pageCount(), 1u);
    EXPECT_EQ(documents, 1);
    // The object bound before the loop still answers, so none of the messages released it.
    EXPECT_TRUE(call(token, {{"op", "call"}, {"obj", events.value("id")}, {"m", memberId(events, "getAllEventInfo")}})
                    .contains("v"));
}

TEST_F(BridgeChannelTest, MalformedMessagesGetAnError)
{
    const QString token = hello("hello top");
    // Made of plain letters, so its length of 65 is the one thing wrong with it.
    const QString tooLong(65, 'a');
    // Each entry breaks the envelope in one place: no verb, token or request, a verb that is not
    // known, a slash or an accented letter in the token, a token that is too long, a space in
    // front, and an empty token.
    const QString malformed[] = {
        "",
        "call",
        "call " + token,
        "bogus " + token + " {}",
        "call a/c {}",
        "call a\u00e9 {}",
        "call " + tooLong + " {}",
        " call " + token + " {}",
        "call  {}",
    };
    for (const QString& message : malformed)
        EXPECT_EQ(send(message), QJsonObject({{"e", "malformed message"}})) << qPrintable(message);
    // The envelope is well formed here, so the message gets as far as the lookup of the token and
    // fails there with another error.
    EXPECT_EQ(send(R"(call nobody {"op":"bind","name":"Event"})").value("e"), "the page is gone");
    EXPECT_EQ(realms.size(), 1u);

    // Well enveloped, the core judges the request itself.
    EXPECT_EQ(send("call " + token + " not json").value("e"), "malformed request");
    EXPECT_EQ(send("call " + token + " [1,2]").value("e"), "malformed request");
    EXPECT_EQ(call(token, {{"op", "nothing"}}).value("e"), "unknown request");
    EXPECT_EQ(call(token, {{"op", "bind"}, {"name", "Nothing"}}).value("e"), "no object named Nothing");
    EXPECT_EQ(call(token, {{"op", "call"}, {"obj", 99}, {"m", 0}}).value("e"), "unknown object");
    const QJsonObject crypto = call(token, {{"op", "bind"}, {"name", "Crypto"}}).value("v").toObject();
    // A member id has to be a whole number within the object's list: 99 is beyond it, -1 is below
    // it, "0" is a text and 0.5 is not whole.
    for (const QJsonValue& member : {QJsonValue(99), QJsonValue(-1), QJsonValue("0"), QJsonValue(0.5)})
        EXPECT_EQ(call(token, {{"op", "call"}, {"obj", crypto.value("id")}, {"m", member}}).value("e"),
                  "unknown member");
    // The object and the member exist, but the argument carries the tag x, which the core does not
    // know, so the value is refused and the call is not made.
    EXPECT_EQ(call(token, {{"op", "call"},
                           {"obj", crypto.value("id")},
                           {"m", memberId(crypto, "c64Encode")},
                           {"args", QJsonArray{QJsonObject{{"$", "x"}}}}})
                  .value("e"),
              "malformed value");
    // and still answers.
    EXPECT_TRUE(call(token, {{"op", "bind"}, {"name", "Event"}}).contains("v"));
}

// Each frame's script world is a page of its own. What the core sends a realm waits for the realm
// to fetch it: the main frame, woken, learns which others have something waiting.
TEST_F(BridgeChannelTest, RealmsFetchWhatWaitsAndComeAndGo)
{
    const QString main = hello("hello top");
    const QString sub = hello("hello frame");
    EXPECT_NE(main, sub);
    EXPECT_EQ(realms.size(), 2u);
    EXPECT_EQ(core.pageCount(), 2u);
    // Two realms but one document, as the hello of a subframe does not count.
    EXPECT_EQ(documents, 1);

    // A listener in the subframe hears an event the main frame sends to all pages, when it fetches.
    const QJsonObject subEvents = call(sub, {{"op", "bind"}, {"name", "Event"}}).value("v").toObject();
    // A function cannot travel as JSON, so the frame sends the tag f with a number of its own,
    // here 7. The core names that number when the function is to be called.
    call(sub, {{"op", "call"},
               {"obj", subEvents.value("id")},
               {"m", memberId(subEvents, "addEventListener")},
               {"args", QJsonArray{"ping", QJsonObject{{"$", "f"}, {"id", 7}}}}});
    const QJsonObject mainEvents = call(main, {{"op", "bind"}, {"name", "Event"}}).value("v").toObject();
    const QJsonObject fired = call(main, {{"op", "call"},
                                          {"obj", mainEvents.value("id")},
                                          {"m", memberId(mainEvents, "dispatchEvent")},
                                          {"args", QJsonArray{"ping", false, 1}}});
    EXPECT_FALSE(fired.contains("q")); // nothing for the caller's own world
    // The event was queued for the subframe, and the table asked once for a wake.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(realms.waiting(), QStringList{sub});
    EXPECT_TRUE(realms.takeTopMessage().isEmpty()) << "nothing for the main frame";
    // The answer to a wake lists under w the tokens of the realms that have something waiting. It
    // does not take their messages, which sub fetches next.
    EXPECT_EQ(call(main, {{"op", "ack"}}, "wake").value("w"), QJsonArray{sub});
    // An ack fetches the queue: the entry c, 7, [1] means a call of function 7 with the argument
    // 1, the last one given to dispatchEvent.
    EXPECT_EQ(call(sub, {{"op", "ack"}}).value("q"), QJsonArray({QJsonArray{"c", 7, QJsonArray{1}}}));
    EXPECT_EQ(call(main, {{"op", "ack"}}, "wake").value("w"), QJsonArray());

    // What the subframe sends the main frame's realm outside a call is taken to be sent to it.
    call(main, {{"op", "call"},
                {"obj", mainEvents.value("id")},
                {"m", memberId(mainEvents, "addEventListener")},
                {"args", QJsonArray{"ping", QJsonObject{{"$", "f"}, {"id", 9}}}}});
    call(sub, {{"op", "call"},
               {"obj", subEvents.value("id")},
               {"m", memberId(subEvents, "dispatchEvent")},
               {"args", QJsonArray{"ping", false, 2}}});
    // The main frame's messages can be taken by the host itself. They leave the queue when taken,
    // so the second call gives nothing.
    const QByteArray toTop = realms.takeTopMessage();
    EXPECT_EQ(realms.top(), main);
    EXPECT_EQ(QJsonDocument::fromJson(toTop).object().value("q"), QJsonArray({QJsonArray{"c", 9, QJsonArray{2}}}));
    EXPECT_TRUE(realms.takeTopMessage().isEmpty()) << "sent once";

    // A frame the main frame found nowhere closes; the caller's own realm stays.
    const QString removed = hello("hello frame");
    // The list names the caller as well. removed is closed at once, while main is kept because a
    // frame that sends a message is plainly there.
    call(main, {{"op", "ack"}, {"lost", QJsonArray{removed, main}}}, "lost");
    EXPECT_FALSE(realms.find(removed));
    EXPECT_TRUE(realms.isOpen(main));

    // A new main-frame document retires the realms of the last: they still take the calls it makes
    // while it leaves, and close after a fixed time (here at once).
    const QString next = hello("hello top");
    // A retired realm is still found by its token but is no longer open: its calls are answered,
    // and waiting() does not list it.
    EXPECT_TRUE(call(sub, {{"op", "bind"}, {"name", "Event"}}).contains("v"));
    EXPECT_FALSE(realms.isOpen(sub));
    EXPECT_TRUE(realms.waiting().isEmpty());
    // Does at once what the timer would do later. Of main, sub and next just next is left, so one
    // realm and one page remain.
    realms.closeRetired();
    EXPECT_EQ(realms.size(), 1u);
    EXPECT_EQ(core.pageCount(), 1u);
    EXPECT_EQ(documents, 2);
    EXPECT_EQ(call(sub, {{"op", "bind"}, {"name", "Event"}}).value("e"), "the page is gone");
    EXPECT_EQ(call(main, {{"op", "bind"}, {"name", "Event"}}).value("e"), "the page is gone");

    // A beacon that tells the document went retires that realm alone.
    const QString frame = hello("hello frame");
    // Retires the realm but does not close it: find still gives its page while isOpen is false,
    // and the main frame's realm is not affected.
    channel.leaving(kLocalFrame, frame, u"gone", {});
    EXPECT_FALSE(realms.isOpen(frame));
    EXPECT_TRUE(realms.find(frame));
    EXPECT_TRUE(realms.isOpen(next));

    // Closes retired realms too: both frame and next still had a page in the core.
    realms.closeAll();
    EXPECT_EQ(core.pageCount(), 0u);
}

TEST(RealmTable, ClosesItsPagesWhenItGoes)
{
    KScriptCore core;
    {
        // The block ends the table's life before the core's, so that the pages can be counted
        // after its destructor has run.
        KRealmTable realms(core, PageInfo{});
        const QString first = realms.open();
        // A page number is above zero and find gives 0 for a token it does not know, which is why
        // other tests use the result as a condition.
        EXPECT_GT(realms.find(first), 0);
        EXPECT_NE(realms.open(), first);
        EXPECT_EQ(realms.find("c"), 0);
        EXPECT_EQ(core.pageCount(), 2u);
    }
    EXPECT_EQ(core.pageCount(), 0u);
}

TEST(RealmTable, ARetiredRealmClosesAfterAFixedTime)
{
    KScriptCore core;
    KRealmTable realms(core, PageInfo{});
    const QString token = realms.open();
    // Taken before retire, so the time measured here cannot be shorter than the realm's own wait,
    // and the check for the least time holds.
    const auto retired = std::chrono::steady_clock::now();
    realms.retire(token);
    EXPECT_TRUE(realms.find(token));
    // The realm is closed from the event loop, so the test has to run it, in turns of up to 50 ms.
    // The limit of four times kRetiredFor makes a realm that does not close a failure and not an
    // endless loop.
    while (realms.find(token) && std::chrono::steady_clock::now() - retired < 4 * KRealmTable::kRetiredFor)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_FALSE(realms.find(token));
    EXPECT_GE(std::chrono::steady_clock::now() - retired, KRealmTable::kRetiredFor);
    EXPECT_EQ(core.pageCount(), 0u);
}

TEST(RealmTable, GivesItsRealmsTheLoadTimesAndTheProcess)
{
    KScriptCore core;
    KRealmTable realms(core, PageInfo{});
    // Set before a realm is open, so both pages below have to get the number when they are opened.
    realms.setProcessId(4242);
    realms.markLoad(KScriptPage::Timing::LoadStarted);
    // Opened between the two marks: it gets the start when it opens and the finish afterwards.
    // late opens after both and has to be given the two times from the table.
    IJSBrowser* early = core.browser(realms.find(realms.open()));
    realms.markLoad(KScriptPage::Timing::LoadFinished);
    IJSBrowser* late = core.browser(realms.find(realms.open()));
    for (IJSBrowser* page : {early, late}) {
        ASSERT_TRUE(page);
        // Slot 2 holds the start of the load and slot 4 its finish; zero means that it has not
        // happened.
        const std::int64_t* t = page->timingRecord();
        EXPECT_GT(t[2], 0) << "load started";
        EXPECT_GE(t[4], t[2]) << "load finished";
        EXPECT_EQ(page->processId(), 4242);
    }
    // A realm opened now belongs to the new load, so it must not be given the finish time of the
    // one before.
    realms.markLoad(KScriptPage::Timing::LoadStarted);
    EXPECT_EQ(core.browser(realms.find(realms.open()))->timingRecord()[4], 0)
        << "a new load forgets the last one's end";
}
