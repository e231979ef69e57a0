#include "dorodaz/jsapi.h"
#include "framework/membercall.h"
#include "scriptpage.h"
#include "services/settingsmanager.h"
#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>

namespace {

class SettingsTest : public ::testing::Test
{
protected:
    QJsonValue open(const QJsonObject& options)
    {
        const QJsonValue answer = page.call("SettingsManager.settings", {options});
        EXPECT_EQ(answer["success"], true) << QJsonDocument(answer.toObject()).toJson().toStdString();
        return answer["data"];
    }
    QJsonValue native() { return open({{"format", 0}}); }
    QJsonValue ini(const QString& path) { return open({{"format", 1}, {"path", path}}); }
    void release(const QJsonValue& child)
    {
        page.send(QJsonDocument(QJsonObject{{"op", "release"}, {"ids", QJsonArray{child["id"]}}}).toJson());
    }
    QString data(const QString& name) const { return page.profile() + "/data/" + name; }

    ScriptPage page;
};

} // namespace

TEST_F(SettingsTest, RefusesStoresItCannotOpen)
{
    const struct
    {
        QJsonValue options;
        QJsonObject answer;
    } cases[] = {
        {"not an object", failed(1, "wrong parameters.")},
        {QJsonObject{}, failed(1, "Format is illegal.")},
        {QJsonObject{{"format", 2}}, failed(1, "Format is illegal.")},
        {QJsonObject{{"format", 1}}, failed(1, "missing required parameters.")},
        {QJsonObject{{"format", 1}, {"path", "relative/s.ini"}}, failed(1, "Path is illegal.")},
        {QJsonObject{{"format", 1}, {"path", "/etc/s.ini"}}, failed(1, "Path is illegal.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call("SettingsManager.settings", {c.options}), c.answer);
    EXPECT_EQ(page.members(native()), QStringList({"setValue", "getValue"}));
}

TEST_F(SettingsTest, TheNativeStoreIsSharedAndLivesInTheProfile)
{
    const QJsonValue first = open({{"format", 0}, {"path", "ignored"}});
    const QJsonValue second = native();
    EXPECT_EQ(page.callOn(first, "setValue", {QJsonObject{{"key", "a/b"}, {"value", 1}}}), ok());
    EXPECT_EQ(page.callOn(second, "getValue", {QJsonObject{{"key", "a/b"}}}), ok(1));
    release(first);
    release(second);
    QSettings file(page.profile() + "/settings/Tollbrix/Office.conf", QSettings::IniFormat);
    EXPECT_EQ(file.value("6.0/Common/plugins/a/b").toInt(), 1);
}

TEST_F(SettingsTest, AnIniFileGivesBackWhatQSettingsStores)
{
    const QJsonValue writer = ini(data("s.ini"));
    EXPECT_EQ(page.callOn(writer, "setValue", {QJsonObject{{"key", "n"}, {"value", 5}}}), ok());
    EXPECT_EQ(page.callOn(writer, "setValue", {QJsonObject{{"key", "g/t"}, {"value", "text"}}}), ok());
    EXPECT_EQ(page.callOn(writer, "getValue", {QJsonObject{{"key", "n"}}}), ok(5)) << "in memory it keeps its type";
    release(writer);
    const QJsonValue reader = ini(data("s.ini"));
    // A new process reads the number back as the text the file holds; this one still has it cached.
    QFile file(data("s.ini"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("n=5\n"));
    EXPECT_EQ(page.callOn(reader, "getValue", {QJsonObject{{"key", "g/t"}}}), ok("text"));
    EXPECT_EQ(page.callOn(reader, "getValue", {QJsonObject{{"key", "none"}, {"defaultValue", "d"}}}), ok("d"));
    EXPECT_EQ(page.callOn(reader, "getValue", {QJsonObject{{"key", "none"}}}), ok());
}

TEST_F(SettingsTest, APathThroughAnEnvironmentVariableOpensTheExpandedFile)
{
    qputenv("DZ_SETTINGS_DIR", QDir::toNativeSeparators(page.profile() + "/data").toLocal8Bit());
    const QJsonValue store = ini("%DZ_SETTINGS_DIR%/env.ini");
    EXPECT_EQ(page.callOn(store, "setValue", {QJsonObject{{"key", "k"}, {"value", true}}}), ok());
    release(store);
    EXPECT_TRUE(QFile::exists(data("env.ini")));
}

TEST_F(SettingsTest, RefusesBadValues)
{
    const QJsonValue store = ini(data("s.ini"));
    const struct
    {
        const char* member;
        QJsonValue options;
    } cases[] = {
        {"setValue", QJsonObject{{"value", 1}}},
        {"setValue", QJsonObject{{"key", "k"}}},
        {"setValue", QJsonObject{{"key", "k"}, {"value", QJsonValue::Null}}},
        {"getValue", QJsonObject{{"key", ""}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.callOn(store, c.member, {c.options}), failed(1, "missing required parameters.")) << c.member;
    EXPECT_EQ(page.callOn(store, "getValue", {7}), failed(1, "wrong parameters."));
    EXPECT_EQ(page.callOn(store, "getValue", {QJsonObject{{"key", "k"}}}), ok());
}

// A store that cannot be written would lose the value when the child goes: the page is told.
TEST_F(SettingsTest, AStoreThatCannotBeWrittenSaysSo)
{
    QFile blocker(data("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir().mkpath(data("folder.ini"));
    // Below a file no place can be reached: refused at once.
    EXPECT_EQ(page.call("SettingsManager.settings", {QJsonObject{{"format", 1}, {"path", data("file/s.ini")}}}),
              failed(1, "Path is illegal."));
    for (const QString& path : {data("folder.ini")}) {
        const QJsonValue store = ini(path);
        EXPECT_EQ(page.callOn(store, "setValue", {QJsonObject{{"key", "k"}, {"value", "v"}}}),
                  failed(3, "Setting is invalid."))
            << path.toStdString();
        EXPECT_EQ(page.callOn(store, "getValue", {QJsonObject{{"key", "k"}}}), ok("v")) << "kept in memory";
    }
}

TEST(Settings, WithoutAScriptCoreNoChildIsMade)
{
    KJsApiSettingsManager manager;
    auto options = makeJsonObject();
    options->setInt(QStringLiteral("format"), 0);
    KJSVariant args[] = {KJSVariant::fromUnknown(options.get())};
    const MemberArgs list{1, args};
    KJSVariant result;
    MemberCall call(nullptr, &list, &result, nullptr);
    EXPECT_EQ(manager.settings(call), S_FALSE);
    const auto envelope = ComPtr<IJSONValue>::query(result.unknown(), IID_IJSONValue);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->getInt(QStringLiteral("code"), 0), 3);
    EXPECT_EQ(envelope->getString(QStringLiteral("msg"), {}), QStringLiteral("Setting is invalid."));
}
