#include "account/appcenter.h"
#include "dorodaz/appmgr/localappmgr.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

namespace {

// An app manager that records the store commands it is given.
class RecordingAppMgr final : public KAppMgr, public AppMgr::IKAppStoreProxy
{
public:
    void notify(AppMgr::KAppNotify* n) override
    {
        if (withProxy && n->code == AppMgr::KAppNotify::QueryStoreProxy)
            n->reply.insert("appstore_proxy", QVariant::fromValue(static_cast<AppMgr::IKAppStoreProxy*>(this)));
    }
    KAppObj* getApp(const QString& id) override { return id == app.id() ? &app : nullptr; }
    bool handleCommand(int command, QVariant* output, KAppContext* context, KAppObj* target) override
    {
        commands.push_back({command, context->params(), target ? target->id() : QString()});
        *output = QStringList{"abc&x", "abc"};
        return answer;
    }

    struct Command
    {
        int command;
        QVariantMap params;
        QString app;
    };
    KAppObj app{"abc", "An app"};
    bool withProxy = true;
    bool answer = true;
    std::vector<Command> commands;
};

class AppCenterTest : public ::testing::Test
{
protected:
    AppCenterTest() { KAppMgr::setInstance(&manager); }
    ~AppCenterTest() override { KAppMgr::setInstance(nullptr); }
    RecordingAppMgr manager;
    ScriptPage page;
};

QJsonObject entry(const QString& id) { return QJsonObject{{"entryId", id}}; }

} // namespace

TEST(AppEntryId, SplitsAppAndAction)
{
    using Parts = std::pair<QString, QString>;
    EXPECT_EQ(splitAppEntryId("abc&open&pin"), Parts("abc", "pin"));
    EXPECT_EQ(splitAppEntryId("abc"), Parts("abc", ""));
    EXPECT_EQ(splitAppEntryId("&x"), Parts("", "x"));
    EXPECT_EQ(splitAppEntryId("abc&"), Parts("abc", ""));
    EXPECT_EQ(splitAppEntryId(""), Parts());
}

TEST_F(AppCenterTest, CollectSendsTheWholeEntryAndTheAction)
{
    EXPECT_EQ(page.call("AppCenter.collectApp", {entry("abc&open&pin")}), ok(js::undefined(), "success"));
    ASSERT_EQ(manager.commands.size(), 1u);
    EXPECT_EQ(manager.commands[0].command, 3);
    EXPECT_EQ(manager.commands[0].app, "abc");
    EXPECT_EQ(manager.commands[0].params, (QVariantMap{{"entryId", "abc&open&pin"}, {"action", "pin"}, {"type", 1}}));

    EXPECT_EQ(page.call("AppCenter.uncollectApp", {entry("abc&open")}), ok(js::undefined(), "success"));
    EXPECT_EQ(manager.commands[1].command, 4);
    EXPECT_EQ(manager.commands[1].params, (QVariantMap{{"entryId", "abc&open"}}));

    EXPECT_EQ(page.call("AppCenter.getCollectAppEntryIds"), ok(QJsonArray{"abc&x", "abc"}));
    EXPECT_EQ(manager.commands[2].command, 2);
    EXPECT_EQ(manager.commands[2].app, "");
}

TEST_F(AppCenterTest, Failures)
{
    const struct
    {
        QString member;
        QJsonValue arg;
        QJsonObject answer;
    } cases[] = {
        {"collectApp", "abc", failed(1, "arg is empty")},
        {"collectApp", QJsonObject{}, failed(1, "EntryId is empty")},
        {"collectApp", entry("zzz&a"), failed(3, "App [zzz&a] does not exist")},
        {"collectApp", entry("&abc"), failed(3, "App [&abc] does not exist")},
        {"uncollectApp", 7, failed(1, "arg is empty")},
        {"uncollectApp", entry(""), failed(1, "EntryId is empty")},
        {"uncollectApp", entry("zzz"), failed(3, "AppObj or proxy is nullptr")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call("AppCenter." + c.member, {c.arg}), c.answer) << c.member.toStdString();
    EXPECT_TRUE(manager.commands.empty());

    manager.answer = false;
    EXPECT_EQ(page.call("AppCenter.collectApp", {entry("abc&x")}), failed(3, "Add app [abc&x] to left failed"));
    EXPECT_EQ(page.call("AppCenter.uncollectApp", {entry("abc&x")}), failed(3, "Remove app [abc&x] from left failed"));

    manager.withProxy = false;
    EXPECT_EQ(page.call("AppCenter.collectApp", {entry("abc")}), failed(3, "AppMgr or proxy is nullptr"));
    EXPECT_EQ(page.call("AppCenter.uncollectApp", {entry("abc")}), failed(3, "AppObj or proxy is nullptr"));
    EXPECT_EQ(page.call("AppCenter.getCollectAppEntryIds"), ok(QJsonArray{}));
}

TEST(AppCenter, WithoutTheAppManager)
{
    ScriptPage page;
    EXPECT_EQ(page.call("AppCenter.uncollectApp", {entry("")}), failed(3, "AppMgr is nullptr"));
    EXPECT_EQ(page.call("AppCenter.collectApp", {entry("")}), failed(1, "EntryId is empty"));
    EXPECT_EQ(page.call("AppCenter.collectApp", {entry("abc")}), failed(3, "AppMgr or proxy is nullptr"));
    EXPECT_EQ(page.call("AppCenter.getCollectAppEntryIds"), failed(3, "AppMgr is nullptr"));
}

TEST(AppCenter, TheLocalStoreKeepsCollectedAppsAcrossRuns)
{
    ScriptPage page;
    {
        dorodaz::KLocalAppMgr manager;
        KAppMgr::setInstance(&manager);
        EXPECT_EQ(page.call("AppCenter.collectApp", {entry("translate&open")}), ok(js::undefined(), "success"));
        EXPECT_EQ(page.call("AppCenter.collectApp", {entry("mindmap")}), ok(js::undefined(), "success"));
        EXPECT_EQ(page.call("AppCenter.collectApp", {entry("translate&open")}), ok(js::undefined(), "success"));
        EXPECT_EQ(page.call("AppCenter.uncollectApp", {entry("mindmap")}), ok(js::undefined(), "success"));
        EXPECT_EQ(page.call("AppCenter.uncollectApp", {entry("mindmap")}),
                  failed(3, "Remove app [mindmap] from left failed"));
        EXPECT_EQ(page.call("AppCenter.collectApp", {entry("nosuchapp")}), failed(3, "App [nosuchapp] does not exist"));
    }
    dorodaz::KLocalAppMgr restarted;
    KAppMgr::setInstance(&restarted);
    EXPECT_EQ(page.call("AppCenter.getCollectAppEntryIds"), ok(QJsonArray{"translate&open"}));
    KAppMgr::setInstance(nullptr);
}
