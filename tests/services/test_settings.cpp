#include "descriptors.h"
#include "dorodaz/jsapi.h"
#include "framework/membercall.h"
#include "scriptpage.h"
#include "services/settingsmanager.h"
#include "values/kjsonvalue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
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

// With no descriptors left the path cannot be walked: the store is not made, the answer is the
// member's failure and no bad argument, and the log says why.
TEST_F(SettingsTest, ASystemOutOfDescriptorsIsNoBadPath)
{
    const QString path = data("s.ini");
    // Once first with descriptors to spare, so that a sanitizer's checks of the objects' types,
    // which open a pipe of their own the first time, are behind it.
    page.call("SettingsManager.settings", {QJsonObject{{"format", 1}, {"path", "relative.ini"}}});
    {
        const DescriptorsUsedUp used;
        EXPECT_EQ(page.call("SettingsManager.settings", {QJsonObject{{"format", 1}, {"path", path}}}),
                  failed(3, "Setting is invalid."));
    }
    QFile log(page.profile() + "/logs/host.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    EXPECT_TRUE(text.contains("SettingsManager.settings: " + path.toUtf8())) << text.toStdString();
    EXPECT_TRUE(text.contains("(errno 24)")) << text.toStdString();
    EXPECT_FALSE(QFile::exists(path));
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

// A store that cannot be written is not reported: the value is kept in memory for the child's life.
TEST_F(SettingsTest, AStoreThatCannotBeWrittenIsNotReported)
{
    QFile blocker(data("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QDir().mkpath(data("folder.ini"));
    // Below a file no place can be reached: refused at once.
    EXPECT_EQ(page.call("SettingsManager.settings", {QJsonObject{{"format", 1}, {"path", data("file/s.ini")}}}),
              failed(1, "Path is illegal."));
    const QJsonValue store = ini(data("folder.ini"));
    EXPECT_EQ(page.callOn(store, "setValue", {QJsonObject{{"key", "k"}, {"value", "v"}}}), ok());
    QCoreApplication::processEvents();
    EXPECT_EQ(page.callOn(store, "getValue", {QJsonObject{{"key", "k"}}}), ok("v")) << "kept in memory";
    release(store);
    EXPECT_TRUE(QFileInfo(data("folder.ini")).isDir());
}

// Two children of one file see each other's writes at once; the file is written in the store's own
// time (a turn of the event loop), and again when the last child goes.
TEST_F(SettingsTest, ChildrenOfOneFileShareItAndItIsWrittenInItsOwnTime)
{
    const QJsonValue first = ini(data("shared.ini"));
    const QJsonValue second = ini(data("shared.ini"));
    EXPECT_EQ(page.callOn(first, "setValue", {QJsonObject{{"key", "a"}, {"value", "1"}}}), ok());
    EXPECT_EQ(page.callOn(second, "getValue", {QJsonObject{{"key", "a"}}}), ok("1"));
    EXPECT_EQ(page.callOn(second, "setValue", {QJsonObject{{"key", "b"}, {"value", "2"}}}), ok());
    EXPECT_EQ(page.callOn(first, "getValue", {QJsonObject{{"key", "b"}}}), ok("2"));
    const auto contents = [&] {
        QFile file(data("shared.ini"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    for (int i = 0; i < 50 && !contents().contains("b=2"); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(contents(), "[General]\na=1\nb=2\n");
    EXPECT_EQ(page.callOn(first, "setValue", {QJsonObject{{"key", "c"}, {"value", "3"}}}), ok());
    release(first);
    EXPECT_TRUE(contents().contains("c=3\n")) << "written when a child goes";
    release(second);
    // Nothing of the store is left in the profile.
    QDir settings(page.profile() + "/settings");
    for (const QString& folder : settings.entryList({"pages-*"}, QDir::Dirs))
        EXPECT_TRUE(QDir(settings.filePath(folder)).isEmpty(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot))
            << folder.toStdString();
}

// A link put at the name of an open store after it was written is replaced at the next write, and
// what it pointed to stays as it was; the store reads nothing through a link either.
TEST_F(SettingsTest, ALinkAtAnOpenStoreIsReplacedNotFollowed)
{
    QFile victim(data("victim"));
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly));
    victim.write("kept\n");
    victim.close();
    const QJsonValue store = ini(data("s.ini"));
    EXPECT_EQ(page.callOn(store, "setValue", {QJsonObject{{"key", "first"}, {"value", "1"}}}), ok());
    for (int i = 0; i < 50 && !QFile::exists(data("s.ini")); ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(QFile::exists(data("s.ini")));
    ASSERT_TRUE(QFile::remove(data("s.ini")));
    ASSERT_TRUE(QFile::link(data("victim"), data("s.ini")));
    EXPECT_EQ(page.callOn(store, "setValue", {QJsonObject{{"key", "planted"}, {"value", "2"}}}), ok());
    release(store);
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "kept\n");
    EXPECT_FALSE(QFileInfo(data("s.ini")).isSymLink());
    QSettings written(data("s.ini"), QSettings::IniFormat);
    EXPECT_EQ(written.value("first").toString(), "1");
    EXPECT_EQ(written.value("planted").toString(), "2");
}

// A file Qt cannot parse is kept aside once and written again sound with what could be read and
// what the store was given; a name that was a link to a file that is no INI file gets a file of
// its own. Neither is left unwritten.
TEST_F(SettingsTest, ADamagedFileIsKeptAsideOnceAndWrittenSound)
{
    const auto put = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    };
    const auto read = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray damaged = "old=1\nno equals sign\n";
    for (const char* value : {"w", "x"}) {
        put(data("g.ini"), damaged);
        const QJsonValue store = ini(data("g.ini"));
        EXPECT_EQ(page.callOn(store, "getValue", {QJsonObject{{"key", "old"}}}), ok("1"));
        EXPECT_EQ(page.callOn(store, "setValue", {QJsonObject{{"key", "g/new"}, {"value", value}}}), ok());
        release(store);
        EXPECT_EQ(read(data("g.ini")), QByteArray("[General]\nold=1\n\n[g]\nnew=") + value + "\n");
    }
    const QStringList kept = QDir(data("")).entryList({"g.ini.damaged-*"}, QDir::Files);
    ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
    EXPECT_EQ(read(data(kept.first())), damaged);

    put(data("passwd"), "root:x:0:0::/root:/bin/sh\n");
    ASSERT_TRUE(QFile::link(data("passwd"), data("l.ini")));
    const QJsonValue linked = ini(data("l.ini"));
    EXPECT_EQ(page.callOn(linked, "setValue", {QJsonObject{{"key", "k"}, {"value", "v"}}}), ok());
    release(linked);
    EXPECT_FALSE(QFileInfo(data("l.ini")).isSymLink());
    EXPECT_EQ(read(data("l.ini")), "[General]\nk=v\n");
    EXPECT_EQ(read(data("passwd")), "root:x:0:0::/root:/bin/sh\n");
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
