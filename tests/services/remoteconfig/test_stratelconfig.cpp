/*
 * Checks the StratelConfig members, which read and change switches and configuration data that the
 * host keeps as JSON files in the profile's remote folder. Each call answers at once, and if it
 * was given a function, one report follows later; onlyReport waits for it and makes sure it stays
 * the only one. The report's code has no common meaning: a switch change that worked reports 1 and
 * one that failed 0, while configuration data reports 0 when it worked. Some tests look at the
 * files themselves to see what reached the host.
 */
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

class StratelConfigTest : public ::testing::Test
{
protected:
    QString remote(const QString& name) const { return page.profile() + "/remote/" + name; }
    // Waits for the one report, then a while longer for a second that must not come.
    QJsonArray onlyReport(const ScriptPage::Function& f)
    {
        EXPECT_TRUE(ScriptPage::waitFor([&] { return !page.calls(f).empty(); }));
        ScriptPage::waitFor([] { return false; }, 100);
        EXPECT_EQ(page.calls(f).size(), 1u);
        // The checks above do not stop the function, as ASSERT cannot be used where a value is
        // returned. An empty array then stands in for the missing report, so the caller's
        // comparison fails without front() touching an empty list.
        return page.calls(f).empty() ? QJsonArray() : page.calls(f).front();
    }
    ScriptPage page;
};

// The keys are written out of order here, but QJsonObject keeps them sorted, so as text this is
// {"n":2,"theme":"dark"}.
const QJsonObject kData{{"theme", "dark"}, {"n", 2}};

} // namespace

TEST_F(StratelConfigTest, RefusesMissingOptionsWithoutReachingTheHost)
{
    // A complete set of options. The cases take away or replace one member at a time, so each
    // refusal can be put down to that member.
    const QJsonObject full{{"configKey", "k"}, {"version", "1"}, {"data", kData}, {"extraParam", QJsonObject{}}};
    const auto without = [&](const char* key) {
        QJsonObject o = full;
        o.remove(key);
        return o;
    };
    const auto with = [&](const char* key, const QJsonValue& value) {
        QJsonObject o = full;
        o.insert(key, value);
        return o;
    };
    const struct
    {
        const char* member;
        QJsonValue options;
    } cases[] = {
        {"getAuthSwitch", QJsonObject{{"configKey", ""}}},
        {"setAuthSwitch", QJsonObject{{"configKey", "k"}}},
        {"setAuthSwitch", QJsonObject{{"switchStatus", true}}},
        {"getConfigData", QJsonObject{{"configKey", "k"}}},
        {"getConfigData", QJsonObject{{"configKey", "k"}, {"extraParam", QJsonValue::Null}}},
        {"setConfigData", without("version")},
        {"setConfigData", without("data")},
        {"setConfigData", with("data", QJsonValue::Null)},
        {"setConfigData", with("extraParam", js::undefined())},
        {"setConfigData", with("configKey", "")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call(QStringLiteral("StratelConfig.") + c.member, {c.options, page.function()}),
                  failed(1, "missing required parameters."))
            << c.member << " " << QJsonDocument(c.options.toObject()).toJson().toStdString();
    // Options that are no object are refused with another message than an object that lacks
    // something.
    EXPECT_EQ(page.call("StratelConfig.getAuthSwitch", {"k"}), failed(1, "wrong parameters."));
    // Neither file may exist after all the refusals, since a request that reached the host could
    // have created one.
    EXPECT_FALSE(QFile::exists(remote("switches.json")));
    EXPECT_FALSE(QFile::exists(remote("configdata.json")));
}

TEST_F(StratelConfigTest, ASwitchChangeAnswersAndReportsOnce)
{
    const auto done = page.function();
    EXPECT_EQ(page.call("StratelConfig.setAuthSwitch", {QJsonObject{{"configKey", "k"}, {"switchStatus", true}}, done}),
              ok(true));
    EXPECT_TRUE(page.calls(done).empty());
    // For a switch, code 1 means that the change was made.
    EXPECT_EQ(onlyReport(done), QJsonArray{QJsonObject({{"code", 1}, {"configKey", "k"}})});
    EXPECT_EQ(page.call("StratelConfig.getAuthSwitch", {QJsonObject{{"configKey", "k"}}}), ok(true));
    EXPECT_EQ(page.call("StratelConfig.setAuthSwitch", {QJsonObject{{"configKey", "k"}, {"switchStatus", false}}}),
              ok(true));
    EXPECT_EQ(page.call("StratelConfig.getAuthSwitch", {QJsonObject{{"configKey", "k"}}}), ok(false));
    // A key that was never set reads as switched off and is not an error.
    EXPECT_EQ(page.call("StratelConfig.getAuthSwitch", {QJsonObject{{"configKey", "never"}}}), ok(false));
}

TEST_F(StratelConfigTest, AFailedSwitchChangeReportsCodeZero)
{
    // A directory with the file's name makes the write fail.
    QDir().mkpath(remote("switches.json")); // the host cannot write its file
    const auto done = page.function();
    EXPECT_EQ(page.call("StratelConfig.setAuthSwitch", {QJsonObject{{"configKey", "k"}, {"switchStatus", true}}, done}),
              ok(false));
    // Unlike a refusal for missing options, a change that fails at the host still reports to the
    // function, besides answering false.
    EXPECT_EQ(onlyReport(done), QJsonArray{QJsonObject({{"code", 0}, {"configKey", "k"}})});
}

TEST_F(StratelConfigTest, ConfigurationDataIsWrittenAndReadBack)
{
    const auto written = page.function();
    const QJsonObject extra{{"channel", "beta"}, {"count", 3}};
    EXPECT_EQ(
        page.call("StratelConfig.setConfigData",
                  {QJsonObject{{"configKey", "k"}, {"version", "2"}, {"data", kData}, {"extraParam", extra}}, written}),
        ok(true));
    // Here code 0 stands for success, the opposite of what a switch change reports.
    EXPECT_EQ(onlyReport(written), QJsonArray{QJsonObject({{"code", 0}, {"configKey", "k"}})});

    const auto read = page.function();
    EXPECT_EQ(page.call("StratelConfig.getConfigData",
                        {QJsonObject{{"configKey", "k"}, {"extraParam", QJsonObject{}}}, read}),
              ok(kData));
    // The answer above holds the data as an object, while the report holds it as compact JSON text
    // with sorted keys.
    EXPECT_EQ(onlyReport(read),
              QJsonArray{QJsonObject({{"code", 0}, {"configKey", "k"}, {"data", R"({"n":2,"theme":"dark"})"}})});

    QFile file(remote("configdata.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is one object with an entry for each configKey, and the entry holds the version and
    // the extra parameters beside each other.
    const QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object()["k"].toObject();
    EXPECT_EQ(stored["version"], "2");
    EXPECT_EQ(stored["extra"], QJsonObject({{"channel", "beta"}, {"count", "3"}})) << "extra values go as texts";
}

TEST_F(StratelConfigTest, WithoutAFunctionNothingComesLater)
{
    const auto none = page.function();
    // Nothing was stored under this key, so the data is an empty object and the call still
    // succeeds. The 5 in the function's place is ignored.
    EXPECT_EQ(
        page.call("StratelConfig.getConfigData", {QJsonObject{{"configKey", "k"}, {"extraParam", QJsonObject{}}}, 5}),
        ok(QJsonObject{}));
    EXPECT_EQ(page.call("StratelConfig.setAuthSwitch", {QJsonObject{{"configKey", "k"}, {"switchStatus", true}}}),
              ok(true));
    ScriptPage::waitFor([] { return false; }, 100);
    EXPECT_TRUE(page.calls(none).empty());
}

TEST_F(StratelConfigTest, AReportWhosePageHasGoneCallsNothing)
{
    const auto done = page.function();
    page.call("StratelConfig.setAuthSwitch", {QJsonObject{{"configKey", "k"}, {"switchStatus", true}}, done});
    // The report is still due when the page closes, so it has to be dropped and not delivered to a
    // page that is gone.
    page.close();
    ScriptPage::waitFor([] { return false; }, 100);
    EXPECT_TRUE(page.calls(done).empty());
}
