#include "account/sidepanels.h"
#include "dorodaz/application.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "dorodaz/plugins/panels.h"
#include "scriptpage.h"
#include "values/kjcunknown.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>

namespace {

// A panel that keeps what it was sent and emits what the test tells it to, on both protocols.
class RecordingPanel final : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void qaNotify(const QVariantMap& map) { received << map; }
    Q_INVOKABLE void handlePanelNotify(const QVariantMap& map) { received << map; }
    QList<QVariantMap> received;
signals:
    void sig_panelNotify(const QVariantMap& map);
    void sig_notifyToPanel(const QVariantMap& map);
};

class SidePanelTest : public ::testing::Test
{
protected:
    SidePanelTest()
    {
        KCoreApplication::setPluginMgr(&manager);
        manager.addPluginInstance("korvaidocschatpanel", &chat);
        manager.addPluginInstance("KContractMgrCommand", &contract);
    }
    ~SidePanelTest() override { KCoreApplication::setPluginMgr(nullptr); }

    KPluginManager manager;
    RecordingPanel chat;
    RecordingPanel contract;
    ScriptPage page;
};

} // namespace

TEST(SidePanels, WithoutAPanel)
{
    ScriptPage page;
    const auto f = page.function();
    const struct
    {
        QString member;
        QJsonValue arg;
        QJsonObject answer;
    } cases[] = {
        {"AiDocsChat.registerQACallback", f, failed(3, "Panel not Found")},
        {"AiDocsChat.qaNotify", QJsonObject{{"type", "q"}}, failed(3, "Panel not Found")},
        {"KContract.registerCallback", f, failed(3, "Panel not Found")},
        {"KContract.panelNotify", QJsonObject{}, failed(3, "Panel not Found")},
        {"AiDocsChat.registerQACallback", "no function", failed(1, "Invalid argument")},
        {"AiDocsChat.qaNotify", "no object", failed(1, "Invalid argument")},
        {"KContract.registerCallback", QJsonObject{}, failed(1, "Invalid argument")},
        {"KContract.panelNotify", 5, failed(1, "Invalid argument")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call(c.member, {c.arg}), c.answer) << c.member.toStdString();
}

TEST_F(SidePanelTest, MapsReachThePanelOnALaterTurn)
{
    EXPECT_EQ(page.call("AiDocsChat.qaNotify", {QJsonObject{{"type", "ask"}, {"from", "me"}}}), ok());
    EXPECT_EQ(page.call("KContract.panelNotify", {QJsonObject{{"action", "sign"}, {"from", "me"}}}), ok());
    EXPECT_TRUE(chat.received.isEmpty()); // queued
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !chat.received.isEmpty() && !contract.received.isEmpty(); }));
    EXPECT_EQ(chat.received[0], (QVariantMap{{"type", "ask"}, {"from", "qaPage"}}));
    EXPECT_EQ(contract.received[0], (QVariantMap{{"action", "sign"}, {"from", "me"}}));
}

TEST_F(SidePanelTest, APanelMissingTheMethodFailsAtOnce)
{
    QObject bare;
    manager.addPluginInstance("KContractMgrCommand", &bare);
    EXPECT_EQ(page.call("KContract.panelNotify", {QJsonObject{}}),
              failed(3, "Failed invoke method: handlePanelNotify"));
}

TEST_F(SidePanelTest, APageNamedAfterAnInstanceTalksToIt)
{
    RecordingPanel own;
    manager.addPluginInstance("test-view", &own); // the view id of the test page
    page.call("AiDocsChat.qaNotify", {QJsonObject{{"n", 1}}});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !own.received.isEmpty(); }));
    EXPECT_TRUE(chat.received.isEmpty());
}

TEST_F(SidePanelTest, OneFunctionAtATimeAndOneConnection)
{
    const auto first = page.function();
    const auto second = page.function();
    const QJsonValue bridge = page.bind("AiDocsChat");
    EXPECT_EQ(page.callOn(bridge, "registerQACallback", {first}), ok());
    EXPECT_EQ(page.callOn(bridge, "registerQACallback", {first}), ok());
    emit chat.sig_panelNotify({{"answer", "a"}});
    ASSERT_EQ(page.calls(first).size(), 1u);
    EXPECT_EQ(page.calls(first)[0][0], (QJsonObject{{"answer", "a"}}));

    // A registration without a panel fails and keeps the function held.
    KCoreApplication::setPluginMgr(nullptr);
    EXPECT_EQ(page.callOn(bridge, "registerQACallback", {second}), failed(3, "Panel not Found"));
    emit chat.sig_panelNotify({{"answer", "b"}});
    EXPECT_EQ(page.calls(first).size(), 2u);

    KCoreApplication::setPluginMgr(&manager);
    page.callOn(bridge, "registerQACallback", {second});
    emit chat.sig_panelNotify({{"answer", "c"}});
    EXPECT_EQ(page.calls(first).size(), 2u);
    EXPECT_EQ(page.calls(second).size(), 1u);
}

TEST_F(SidePanelTest, EachObjectHasItsOwnHandle)
{
    const auto f = page.function();
    const auto g = page.function();
    page.callOn(page.bind("KContract"), "registerCallback", {f});
    // A second request makes a second object with its own function.
    const QJsonObject answer =
        QJsonDocument::fromJson(page.send(R"({"op":"bind","name":"KContract"})")).object().value("v").toObject();
    page.callOn(answer, "registerCallback", {g});
    emit contract.sig_notifyToPanel({{"viewId", "test-view"}});
    EXPECT_EQ(page.calls(f).size(), 1u);
    EXPECT_EQ(page.calls(g).size(), 1u);
}

TEST_F(SidePanelTest, ContractMapsReachOnlyTheirOwnView)
{
    const auto f = page.function();
    page.call("KContract.registerCallback", {f});
    emit contract.sig_notifyToPanel({{"viewId", "other-view"}, {"n", 1}});
    emit contract.sig_notifyToPanel({{"n", 2}});
    emit contract.sig_notifyToPanel({{"viewId", "test-view"}, {"n", 3}});
    ASSERT_EQ(page.calls(f).size(), 1u);
    EXPECT_EQ(page.calls(f)[0][0].toObject()["n"], 3);
}

TEST_F(SidePanelTest, TheLocalPanelsAnswerWhatTheyAreSent)
{
    dorodaz::KDocsChatPanel localChat;
    dorodaz::KContractPanel localContract;
    manager.addPluginInstance("korvaidocschatpanel", &localChat);
    manager.addPluginInstance("KContractMgrCommand", &localContract);
    const auto chatHeard = page.function();
    const auto contractHeard = page.function();
    page.call("AiDocsChat.registerQACallback", {chatHeard});
    page.call("KContract.registerCallback", {contractHeard});
    page.call("AiDocsChat.qaNotify", {QJsonObject{{"type", "ask"}, {"data", "hi"}}});
    page.call("KContract.panelNotify", {QJsonObject{{"action", "open"}, {"viewId", "test-view"}}});
    ASSERT_TRUE(
        ScriptPage::waitFor([&] { return !page.calls(chatHeard).empty() && !page.calls(contractHeard).empty(); }));
    EXPECT_EQ(page.calls(chatHeard)[0][0],
              (QJsonObject{{"type", "ask"}, {"data", "hi"}, {"from", "korvaidocschatpanel"}}));
    EXPECT_EQ(page.calls(contractHeard)[0][0],
              (QJsonObject{{"action", "open"}, {"viewId", "test-view"}, {"from", "KContractMgrCommand"}}));
}

namespace {

// A script function that fails its first call.
class FailingOnceFunction final : public KJCUnknownWarp<IJSFunction>
{
public:
    HRESULT call(const KJSVariantList*) override { return ++calls == 1 ? E_FAIL : S_OK; }
    CallerContext callerContext() override { return {}; }
    int calls = 0;
};

} // namespace

TEST_F(SidePanelTest, AFailingFunctionIsLoggedAndStillHearsTheNext)
{
    KPanelBridgeHandle handle(kAiDocsChatSpec);
    auto function = ComPtr<FailingOnceFunction>::adopt(new FailingOnceFunction);
    KJSVariant arg = KJSVariant::fromUnknown(function.get());
    const MemberArgs args{1, &arg};
    const CallerContext caller{page.browserId(), 1};
    KJSVariant result;
    MemberCall call(&caller, &args, &result, nullptr);
    ASSERT_EQ(handle.registerCallback(call), S_OK);

    emit chat.sig_panelNotify({{"n", 1}});
    emit chat.sig_panelNotify({{"n", 2}});
    EXPECT_EQ(function->calls, 2);
    QFile log(page.profile() + "/logs/host.log");
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString lines = QString::fromUtf8(log.readAll());
    EXPECT_EQ(lines.count("[KJsApiAiDocsChat] Invoke callback failed"), 1);
}

#include "test_sidepanels.moc"
