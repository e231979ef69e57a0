/*
 * Tests the Tessaly members against three kinds of KQuorrel instance: none at all, a KLocalQuorrel
 * that reads a JSON file, and a recorder that notes how it is asked. The instance is global and
 * held by raw pointer, so each test that sets one clears it again before the client is destroyed.
 * The fixture writes the configuration file first, and a watch is tested by rewriting that file
 * and waiting for the page's function to be called. Watches belong to the page that made them and
 * end when it closes.
 */
#include "dorodaz/profile.h"
#include "dorodaz/quorrel/localquorrel.h"
#include "scriptpage.h"
#include "services/remoteconfig/tessaly.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLocale>

namespace {

// JSON numbers are doubles, so an id passes through unchanged only up to 2^53; the ids used here
// are far below that.
QJsonObject withChild(qint64 id) { return {{"childId", double(id)}}; }

class TessalyTest : public ::testing::Test
{
protected:
    // kConfig is declared further down, but its initializer runs before this body, as for every
    // member, so it is complete when it is written.
    TessalyTest() { write(kConfig); }
    // This body runs before the members are destroyed, so the global pointer is cleared while the
    // client still exists.
    ~TessalyTest() override { KQuorrel::setInstance(nullptr); }
    // Serves for the first version of the file as well as for later edits, which is why the folder
    // is created on each call. The write is atomic, so a client watching the file does not read
    // half of it.
    void write(const QJsonObject& config)
    {
        QDir().mkpath(QFileInfo(dorodaz::KLocalQuorrel::filePath()).absolutePath());
        ASSERT_TRUE(
            dorodaz::KProfile::writeAtomically(dorodaz::KLocalQuorrel::filePath(), QJsonDocument(config).toJson()));
    }
    // Tests that do not call this run without an instance, which is a case of its own. The fixture
    // keeps ownership; setInstance only gets the bare pointer.
    void useLocalClient()
    {
        client = std::make_unique<dorodaz::KLocalQuorrel>();
        KQuorrel::setInstance(client.get());
    }
    // The one argument each watch call carries, as the object its text holds.
    static QJsonObject heard(const QJsonArray& args)
    {
        // The argument is one JSON text and not an object, so it is parsed before the comparison,
        // which then does not depend on key order.
        EXPECT_EQ(args.size(), 1);
        return QJsonDocument::fromJson(args.at(0).toString().toUtf8()).object();
    }

    // A data key is a child id, or a project id and a child id joined by a slash: "5" and "12/5"
    // are two records for the same child. Group keys join project and group in the same way.
    const QJsonObject kConfig{
        {"data", QJsonObject{{"5", "five"}, {"12/5", "five in twelve"}, {"7", QJsonObject{{"n", 1}}}}},
        {"groups", QJsonObject{{"12/3", QJsonObject{{"b", 2}, {"a", "x"}}}}},
        {"functions", QJsonObject{{"share", QJsonObject{{"on", true}}}}},
        {"texts", QJsonObject{{"hello", "Hello"}}},
    };
    ScriptPage page;
    std::unique_ptr<dorodaz::KLocalQuorrel> client;
};

} // namespace

TEST_F(TessalyTest, WithoutAClient)
{
    // Plain reads still succeed and give an empty result, or the caller's default text for
    // translateContext. i18nFieldName and both ways of watching fail with code 3, though with
    // different messages.
    const struct
    {
        const char* member;
        QJsonArray args;
        QJsonObject answer;
    } cases[] = {
        {"getData", {withChild(5)}, ok("")},
        {"getGroupMatchValue", {QJsonObject{{"projectId", 12}, {"moduleGroupId", 3}}}, ok("")},
        {"getTessalyConfig", {QJsonObject{{"functionKey", "share"}}}, ok(QJsonObject{})},
        {"translateContext", {QJsonObject{{"placeholder", "hello"}, {"defaultText", "Hi"}}}, ok("Hi")},
        {"i18nFieldName", {QJsonObject{{"fieldName", "title"}}}, failed(3, "the kquorrel instance is nullptr")},
        {"addDataWatch", {withChild(5), page.function()}, failed(3, "empty this pointer.")},
        {"subscribeGroupMatchValue",
         {QJsonObject{{"projectId", 1}, {"moduleGroupId", 1}}, page.function()},
         failed(3, "empty this pointer.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call(QStringLiteral("Tessaly.") + c.member, c.args), c.answer) << c.member;
}

TEST_F(TessalyTest, RefusesMissingIdsAndKeys)
{
    // With a client present, a refusal can only come from the options, not from a missing
    // instance.
    useLocalClient();
    const QJsonObject missing = failed(1, "missing required parameters.");
    const struct
    {
        const char* member;
        QJsonValue options;
        QJsonObject answer;
    } cases[] = {
        {"getData", "five", failed(1, "wrong parameters.")},
        {"getData", withChild(0), missing},
        {"getData", QJsonObject{}, missing},
        {"addDataWatch", withChild(-3), missing},
        {"getGroupMatchValue", QJsonObject{{"projectId", QJsonValue::Null}, {"moduleGroupId", 3}}, missing},
        {"getGroupMatchValue", QJsonObject{{"projectId", "abc"}, {"moduleGroupId", 3}}, missing},
        {"getGroupMatchValue", QJsonObject{{"projectId", 12}}, missing},
        {"subscribeGroupMatchValue", QJsonObject{{"projectId", 0}, {"moduleGroupId", 3}}, missing},
        {"getTessalyConfig", QJsonObject{{"functionKey", ""}}, missing},
        {"translateContext", QJsonObject{{"defaultText", "d"}}, missing},
        {"i18nFieldName", QJsonObject{}, missing},
        {"i18nFieldName", 1, failed(1, "wrong parameters.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call(QStringLiteral("Tessaly.") + c.member, {c.options}), c.answer) << c.member;
}

TEST_F(TessalyTest, ReadsTheConfiguration)
{
    useLocalClient();
    EXPECT_EQ(page.call("Tessaly.getData", {withChild(5)}), ok("five"));
    EXPECT_EQ(page.call("Tessaly.getData", {QJsonObject{{"childId", 5}, {"projectId", 12}}}), ok("five in twelve"));
    // A projectId of 0 counts as no project, so the record is "5" and not "0/5".
    EXPECT_EQ(page.call("Tessaly.getData", {QJsonObject{{"childId", 5}, {"projectId", 0}}}), ok("five"));
    // A record that is an object comes back as compact JSON text, not as an object.
    EXPECT_EQ(page.call("Tessaly.getData", {withChild(7)}), ok("{\"n\":1}"));
    EXPECT_EQ(page.call("Tessaly.getData", {withChild(8)}), ok(""));
    // The project id may also be a text, as long as it holds a number. The result lists "a" before
    // "b" although the file was given them the other way round.
    EXPECT_EQ(page.call("Tessaly.getGroupMatchValue", {QJsonObject{{"projectId", "12"}, {"moduleGroupId", 3}}}),
              ok("{\"a\":\"x\",\"b\":2}"));
    // Unlike the data and group calls, this one answers with an object.
    EXPECT_EQ(page.call("Tessaly.getTessalyConfig", {QJsonObject{{"functionKey", "share"}, {"projectType", 2}}}),
              ok(QJsonObject{{"on", true}}));
    EXPECT_EQ(page.call("Tessaly.translateContext", {QJsonObject{{"placeholder", "hello"}, {"defaultText", "d"}}}),
              ok("Hello"));
    EXPECT_EQ(page.call("Tessaly.translateContext", {QJsonObject{{"placeholder", "bye"}, {"defaultText", "d"}}}),
              ok("d"));
    // The suffix is the system's locale name, so the expected text is computed at run time and
    // holds on machines with other settings.
    EXPECT_EQ(page.call("Tessaly.i18nFieldName", {QJsonObject{{"fieldName", "title"}}}),
              ok("title_" + QLocale::system().name()));
}

TEST_F(TessalyTest, AWatchHearsAnEditOfTheFile)
{
    useLocalClient();
    const auto data = page.function();
    const auto twice = page.function();
    const auto group = page.function();
    const auto untouched = page.function();
    EXPECT_EQ(page.call("Tessaly.addDataWatch", {withChild(5), data}), ok("five"));
    EXPECT_EQ(page.call("Tessaly.addDataWatch", {withChild(5), twice}), ok("five"));
    // The same function is registered twice on purpose, to show that registrations are not merged.
    EXPECT_EQ(page.call("Tessaly.addDataWatch", {withChild(5), twice}), ok("five"));
    EXPECT_EQ(
        page.call("Tessaly.subscribeGroupMatchValue", {QJsonObject{{"projectId", 12}, {"moduleGroupId", 3}}, group}),
        ok());
    EXPECT_EQ(page.call("Tessaly.addDataWatch", {QJsonObject{{"childId", 5}, {"projectId", 12}}, untouched}),
              ok("five in twelve"));

    QJsonObject edited = kConfig;
    // Only record "5" gets a new value; "12/5" is written again as it was, so its watch has to
    // stay silent although the file changed.
    edited["data"] = QJsonObject{{"5", "FIVE"}, {"12/5", "five in twelve"}};
    edited["groups"] = QJsonObject{{"12/3", QJsonObject{{"a", "y"}}}};
    write(edited);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(data).empty() && !page.calls(group).empty(); }));
    // The two kinds of watch spell the error member differently: errormsg for data, error_msg for
    // groups. Pages read these names, so they cannot be made alike without breaking them.
    EXPECT_EQ(heard(page.calls(data).at(0)), QJsonObject({{"code", true}, {"errormsg", ""}, {"result", "FIVE"}}));
    EXPECT_EQ(page.calls(data).at(0).at(0), R"({"code":true,"errormsg":"","result":"FIVE"})") << "in key order";
    EXPECT_EQ(heard(page.calls(group).at(0)),
              QJsonObject({{"code", true}, {"error_msg", ""}, {"result", "{\"a\":\"y\"}"}}));
    // There is no further wait, so both calls must have come by the time the data and group
    // functions were heard.
    EXPECT_EQ(page.calls(twice).size(), 2u) << "each registration is a watch of its own";
    EXPECT_TRUE(page.calls(untouched).empty()) << "its record did not change";
}

TEST_F(TessalyTest, AWatchWhosePageHasGoneCallsNothing)
{
    useLocalClient();
    const auto data = page.function();
    page.call("Tessaly.addDataWatch", {withChild(5), data});
    // The page closes before the file is edited, so the change finds no watch left to call.
    page.close();
    QJsonObject edited = kConfig;
    edited["data"] = QJsonObject{{"5", "changed"}};
    write(edited);
    ScriptPage::waitFor([] { return false; }, 300);
    EXPECT_TRUE(page.calls(data).empty());
}

// A page holds so many watches, data watches and group subscriptions together; they go with it,
// and what it made no longer holds the host or a later page.
TEST_F(TessalyTest, APageHoldsBoundedWatchesThatGoWithIt)
{
    useLocalClient();
    // Counts the watch objects through their parent, the application object, since the page gives
    // no count of its own.
    const auto proxies = [] { return QCoreApplication::instance()->findChildren<KTessalyJsEventObjPorxy*>().size(); };
    const auto heard = page.function();
    // 999 data watches and the one group subscription below make 1000, so the next of either kind
    // is refused. That shows one shared count and not one for each kind.
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(page.call("Tessaly.addDataWatch", {withChild(5), heard}), ok("five")) << i;
    const QJsonObject group{{"projectId", 12}, {"moduleGroupId", 3}};
    EXPECT_EQ(page.call("Tessaly.subscribeGroupMatchValue", {group, heard}), ok());
    const QJsonObject refused = failed(3, "too many watches: a page may hold 1000");
    EXPECT_EQ(page.call("Tessaly.addDataWatch", {withChild(5), heard}), refused);
    EXPECT_EQ(page.call("Tessaly.subscribeGroupMatchValue", {group, heard}), refused);
    // The two refused calls left no object behind.
    EXPECT_EQ(proxies(), 1000);

    page.close();
    EXPECT_EQ(proxies(), 0) << "the watches went with the page";
    // A new page can watch again at once, so the bound applies to a page and not to the process.
    ScriptPage next;
    EXPECT_EQ(next.call("Tessaly.addDataWatch", {withChild(5), next.function()}), ok("five"));
}

namespace {

// Records how the object asks: which watch it registers and which record it reads.
class RecordingClient : public KQuorrel
{
public:
    void addWatch(qint64 childId, QObject*, const char* slot) override
    {
        // The slot's text is kept as it was passed. Qt's SLOT macro puts the digit 1 before the
        // signature, which is why the expected texts below contain it.
        watches << QStringLiteral("%1 %2").arg(childId).arg(slot);
    }
    void addWatch(qint64 projectId, qint64 childId, QObject*, const char* slot) override
    {
        watches << QStringLiteral("%1/%2 %3").arg(projectId).arg(childId).arg(slot);
    }
    std::shared_ptr<KQuorrelData> getData(qint64 childId) override
    {
        reads << QString::number(childId);
        // No record is found, so addDataWatch also has to cope with a null result here.
        return nullptr;
    }
    std::shared_ptr<KQuorrelData> getData(qint64 projectId, qint64 childId) override
    {
        reads << QStringLiteral("%1/%2").arg(projectId).arg(childId);
        return nullptr;
    }
    QJsonObject getMostApplicableGroupConfig(qint64, qint64) override { return {}; }
    QJsonObject getTessalyConfig(const QString&, kts::ProjectType) override { return {}; }
    QString translateContext(const QString&, kts::ProjectType, const QString& d) override { return d; }
    QStringList watches;
    QStringList reads;
};

} // namespace

TEST(Tessaly, AProjectIdOfZeroWatchesWithBothIdsButReadsByTheChild)
{
    ScriptPage page;
    RecordingClient client;
    KQuorrel::setInstance(&client);
    page.call("Tessaly.addDataWatch", {withChild(5), page.function()});
    // A projectId that is present but 0 still picks the watch with two ids, giving "0/5", while
    // the read that follows uses the child id alone.
    page.call("Tessaly.addDataWatch", {QJsonObject{{"childId", 5}, {"projectId", 0}}, page.function()});
    page.call("Tessaly.subscribeGroupMatchValue", {QJsonObject{{"projectId", 12}, {"moduleGroupId", 3}}, 0});
    // The client is a local object, so the global pointer has to be cleared before it goes out of
    // scope.
    KQuorrel::setInstance(nullptr);
    EXPECT_EQ(client.watches, QStringList({"5 1onAddWatchEvent(qint64, qint64)", "0/5 1onAddWatchEvent(qint64, qint64)",
                                           "12/3 1onSubscribedMoudleGroupUpdated(qint64, qint64)"}));
    // Only the two data watches read a record; the group subscription registers its watch without
    // asking for data.
    EXPECT_EQ(client.reads, QStringList({"5", "5"}));
}
