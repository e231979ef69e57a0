#include "account/fakeaccountsdk.h"
#include "cloud/cloudadapter.h"
#include "cloud/syncfolder/syncfolderhandler.h"
#include "dorodaz/hostfeatures.h"
#include "dorodaz/profile.h"
#include "fakecloudproxy.h"
#include "profilejson.h"
#include "qmr/dirs.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

namespace {

// A member answered at once, without data.
const QJsonObject kDone = ok();

class SyncFolderTest : public ::testing::Test
{
protected:
    SyncFolderTest() { sdk.account.user.userId = QStringLiteral("acc-1"); }

    const FakeCloudProxy::Call& lastSent() const { return proxy.last(); }

    FakeAccountSdk sdk;
    FakeCloudProxy proxy;
    ScriptPage page;
};

QString logText()
{
    QFile log(dorodaz::KProfile::filePath("logs/host.log"));
    log.open(QIODevice::ReadOnly);
    return QString::fromUtf8(log.readAll());
}

} // namespace

TEST(SyncFolderObject, ListsItsMembersInOrder)
{
    ScriptPage page;
    EXPECT_EQ(page.members(page.bind("SyncFolder")), (QStringList{"addNotifyListener",
                                                                  "removeNotifyListener",
                                                                  "openSyncFolderListDlg",
                                                                  "showSyncFolderPathWidget",
                                                                  "openCloudSpacePage",
                                                                  "getFolderSize",
                                                                  "getSupportSelectSyncFolderMode",
                                                                  "syncFolderPrecheck",
                                                                  "desktopSyncPreCheck",
                                                                  "syncToLocalPrecheck",
                                                                  "setPersonalDesktopSync",
                                                                  "cancelPersonalDesktopSync",
                                                                  "getIsNeedRepairOverlayIcon",
                                                                  "doRepairOverlayIcon",
                                                                  "syncFolder",
                                                                  "syncToLocal",
                                                                  "changeSyncPath",
                                                                  "checkSyncFolderPathValid",
                                                                  "checkSyncFolderValid",
                                                                  "getRecentFileList",
                                                                  "scanFolder",
                                                                  "getSyncFolderCount",
                                                                  "showOrvBox",
                                                                  "getUserTypeList",
                                                                  "showCompanyPrivilegeDlg",
                                                                  "addEventListener",
                                                                  "removeEventListener",
                                                                  "dispatchEvent",
                                                                  "getAllEventInfo"}));
}

TEST_F(SyncFolderTest, EachMemberSendsItsOperation)
{
    const auto fn = page.function();
    struct Case
    {
        QString member;
        QJsonArray args;
        QString operation;
        QVariantMap argMap;
        QString slot; // empty: no reply asked for
    };
    const QString common = "slot_commonRequestFinished";
    const Case cases[] = {
        {"openSyncFolderListDlg", {}, "openSyncFolderListDlg", {}, {}},
        {"showSyncFolderPathWidget",
         {QJsonObject{{"b", 2}, {"a", "x"}}},
         "showSyncFolderPathWidget",
         {{"a", "x"}, {"b", "2"}},
         {}},
        {"openCloudSpacePage",
         {},
         "openCloudSpacePage",
         {{"source", "foldersync"}, {"component", "public_foldersync"}},
         {}},
        {"getFolderSize",
         {QJsonObject{{"folderPath", "/d"}}, fn},
         "getFolderSize",
         {{"localPath", "/d"}},
         "slot_getFolderSizeFinished"},
        {"getSupportSelectSyncFolderMode",
         {QJsonObject{{"folderPath", "/d"}}, fn},
         "getSuppotedSyncFolderMode",
         {{"folderPath", "/d"}},
         common},
        {"syncFolderPrecheck",
         {QJsonObject{{"folderPath", "/d"}, {"groupId", "g"}, {"mode", "m"}}, fn},
         "doSyncFolderPreCheck",
         {{"folderPath", "/d"}, {"groupId", "g"}, {"mode", "m"}, {"purePrecheck", "true"}},
         common},
        {"syncFolder",
         {QJsonObject{{"folderPath", "/d"}, {"groupId", "g"}, {"mode", "m"}}, fn},
         "doSyncFolderPreCheck",
         {{"folderPath", "/d"},
          {"groupId", "g"},
          {"mode", "m"},
          {"purePrecheck", "false"},
          {"sameNameConflictDlgShown", "false"}},
         common},
        {"desktopSyncPreCheck",
         {QJsonObject{{"fileCount", -5}}, fn},
         "doDesktopSyncPreCheck",
         {{"fileCount", "-5"}},
         common},
        {"desktopSyncPreCheck", {QJsonObject(), fn}, "doDesktopSyncPreCheck", {{"fileCount", "0"}}, common},
        {"syncToLocalPrecheck",
         {QJsonObject{{"groupId", "g"}}},
         "doSyncToLocalPrecheck",
         {{"folderPath", ""}, {"groupId", "g"}},
         {}},
        {"setPersonalDesktopSync", {}, "setPersonalDesktopSync", {{"sameNameConflictDlgShown", "false"}}, {}},
        {"setPersonalDesktopSync",
         {QJsonObject{{"sameNameConflictDlgShown", true}}},
         "setPersonalDesktopSync",
         {{"sameNameConflictDlgShown", "true"}},
         {}},
        {"cancelPersonalDesktopSync", {}, "turnOffDesktopSync", {{"userId", "acc-1"}}, {}},
        {"getIsNeedRepairOverlayIcon", {fn}, "getSyncFolderIsNeedRepairOverlayIcon", {}, common},
        {"doRepairOverlayIcon", {}, "doRepairSyncFolderOverlayIcon", {}, {}},
        {"syncToLocal",
         {QJsonObject{{"fileId", "f"},
                      {"groupId", "g"},
                      {"folderPath", "/l"},
                      {"syncMode", "s"},
                      {"callFrom", "c"},
                      {"sameNameConflictDlgShown", true}},
          fn},
         "doSyncToLocal",
         {{"fileId", "f"},
          {"groupId", "g"},
          {"folderPath", "/l"},
          {"syncMode", "s"},
          {"callFrom", "c"},
          {"checked", "true"}},
         common},
        {"changeSyncPath",
         {QJsonObject{{"newPath", "/n"}, {"oldPath", "/o"}, {"groupId", "g"}, {"callFrom", "c"}}, fn},
         "doChangeSyncPath",
         {{"newPath", "/n"}, {"oldPath", "/o"}, {"groupId", "g"}, {"callFrom", "c"}},
         common},
        {"checkSyncFolderPathValid",
         {QJsonObject{{"folderPath", "/d"}}, fn},
         "checkSyncFolderPathValid",
         {{"folderPath", "/d"}, {"checkLimit", "false"}},
         common},
        {"checkSyncFolderValid",
         {QJsonObject{{"folderPath", "/d"}}, fn},
         "checkSyncFolderPathValid",
         {{"folderPath", "/d"}, {"checkLimit", "true"}},
         common},
        {"getRecentFileList", {fn}, "getAddSyncFolderRecentFileList", {}, common},
        {"scanFolder", {QJsonObject{{"folderPath", "/d"}}, fn}, "scanFolder", {{"folderPath", "/d"}}, common},
        {"getSyncFolderCount",
         {QJsonObject{{"userId", "u"}}, fn},
         "getSyncFolderCount",
         {{"userID", "u"}, {"callFrom", "add_sync_folder"}},
         common},
        {"showCompanyPrivilegeDlg",
         {QJsonObject{{"companyId", "c1"}, {"other", "x"}}},
         "showCompanyPrivilegeDlg",
         {{"comp_id", "c1"}, {"preset", ""}, {"position", "syn_setting"}, {"action", "backup"}},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.toStdString());
        const std::size_t before = proxy.calls.size();
        EXPECT_EQ(page.call("SyncFolder." + c.member, c.args), kDone);
        ASSERT_EQ(proxy.calls.size(), before + 1);
        EXPECT_EQ(lastSent().method, "sarnIpcCall");
        EXPECT_EQ(lastSent().type, "SarnIpcArg");
        EXPECT_EQ(FakeCloudProxy::operation(lastSent()), c.operation);
        EXPECT_EQ(FakeCloudProxy::args(lastSent()), c.argMap);
        EXPECT_EQ(lastSent().slot, c.slot);
        EXPECT_EQ(lastSent().receiver.isNull(), c.slot.isEmpty());
    }
}

TEST_F(SyncFolderTest, RepliesReachTheFunctionOnALaterTurn)
{
    const auto fn = page.function();
    page.call("SyncFolder.scanFolder", {QJsonObject{{"folderPath", "/d"}}, fn});
    // Even a reply that comes while the service is being called reaches the page only later.
    ASSERT_TRUE(proxy.replySarnNow(lastSent(), true, {7, {{"files", "3"}, {"folders", "1"}}, "scanned"}));
    EXPECT_TRUE(page.calls(fn).empty());
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(fn).empty(); }));
    EXPECT_EQ(page.calls(fn),
              (std::vector<QJsonArray>{{QJsonObject{
                  {"success", true}, {"msg", "scanned"}, {"data", QJsonObject{{"files", "3"}, {"folders", "1"}}}}}}));

    const auto failedFn = page.function();
    page.call("SyncFolder.getRecentFileList", {failedFn});
    proxy.replySarn(lastSent(), false, {0, {}, "no list"});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(failedFn).empty(); }));
    EXPECT_EQ(page.calls(failedFn).back().at(0).toObject(),
              (QJsonObject{{"success", false}, {"msg", "no list"}, {"data", QJsonObject()}}));
}

TEST_F(SyncFolderTest, FolderSizeRepliesCarryOnlyTheSize)
{
    struct Case
    {
        orv::sarn::StringMap map;
        QJsonObject data;
    };
    const Case cases[] = {
        {{{"size", "18446744073709551615"}, {"other", "x"}}, {{"size", 18446744073709551615.0}}},
        {{{"size", "big"}}, {{"size", 0}}},
        {{{"other", "x"}}, {}},
    };
    for (const Case& c : cases) {
        const auto fn = page.function();
        page.call("SyncFolder.getFolderSize", {QJsonObject{{"folderPath", "/d"}}, fn});
        proxy.replySarn(lastSent(), true, {0, c.map, ""});
        ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(fn).empty(); }));
        EXPECT_EQ(page.calls(fn).back().at(0).toObject().value("data"), c.data);
    }
}

TEST_F(SyncFolderTest, OneReplyForOneRequest)
{
    proxy.fixedId = "same";
    const auto first = page.function(), second = page.function();
    page.call("SyncFolder.scanFolder", {QJsonObject(), first});
    page.call("SyncFolder.scanFolder", {QJsonObject(), second});
    proxy.replySarn(lastSent(), true, {0, {}, ""});
    proxy.replySarn(lastSent(), true, {0, {}, ""});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(second).empty(); }));
    ScriptPage::waitFor([] { return false; }, 200);
    EXPECT_TRUE(page.calls(first).empty());
    EXPECT_EQ(page.calls(second).size(), 1u);
    // A delivery the handle does not know of is logged and calls nothing.
    QObject* handle = nullptr;
    for (QObject* child : QCoreApplication::instance()->children())
        if (qstrcmp(child->metaObject()->className(), "KSyncFolderJsApiHandle") == 0)
            handle = child;
    ASSERT_TRUE(handle);
    QMetaObject::invokeMethod(handle, "slot_commonRequestFinished", Q_ARG(QString, "same"),
                              Q_ARG(cloudadapter::SyncFolderAsyncCallResult, {}));
    EXPECT_EQ(page.calls(second).size(), 1u);
    EXPECT_TRUE(logText().contains("KSyncFolderJsApiHandle::slot_commonRequestFinished: no found request"));
}

TEST_F(SyncFolderTest, NothingSentAnswersTheRowsMessageAndKeepsNoFunction)
{
    proxy.giveIds = false;
    const auto sizeFn = page.function(), scanFn = page.function(), recentFn = page.function();
    EXPECT_EQ(page.call("SyncFolder.getFolderSize", {QJsonObject(), sizeFn}), failed(3, "empty this pointer."));
    EXPECT_EQ(page.call("SyncFolder.scanFolder", {QJsonObject(), scanFn}), failed(3, "m_syncFolderHandler is nullptr"));
    KCoreApplication::setCloudSvrProxy(nullptr);
    EXPECT_EQ(page.call("SyncFolder.getRecentFileList", {recentFn}), failed(3, "m_syncFolderHandler is nullptr"));
    // The drops of the functions ride with this answer.
    EXPECT_EQ(page.call("SyncFolder.getUserTypeList"), ok(QJsonObject{{"userTypeList", QJsonArray()}}));
    for (const auto& fn : {sizeFn, scanFn, recentFn})
        EXPECT_TRUE(page.released(fn)) << fn.id;
}

TEST_F(SyncFolderTest, NotificationsReachEveryListenerAsOneEvent)
{
    const auto viaMember = page.function(), viaEvent = page.function();
    EXPECT_EQ(page.call("SyncFolder.addNotifyListener", {viaMember}), kDone);
    page.call("SyncFolder.addEventListener", {"SyncFolder.Event.Notify", viaEvent});
    ASSERT_EQ(proxy.adapter.subscriptions.size(), 7u);
    proxy.adapter.notify("syncFolderErrorDlgExit", {{"folder", "/d"}});
    proxy.adapter.notify("notifySomethingElse", {{"x", 1}});
    const QJsonArray expected{
        QJsonObject{{"notifyType", "notifyUpdateSyncButton"}, {"notifyData", QJsonObject{{"folder", "/d"}}}}};
    EXPECT_EQ(page.calls(viaMember), std::vector<QJsonArray>{expected});
    EXPECT_EQ(page.calls(viaEvent), std::vector<QJsonArray>{expected});
    page.call("SyncFolder.removeNotifyListener", {viaMember});
    proxy.adapter.notify("notifySyncStateChanged", {});
    EXPECT_EQ(page.calls(viaMember).size(), 1u);
    EXPECT_EQ(page.calls(viaEvent).size(), 2u);
}

TEST_F(SyncFolderTest, UserTypesComeFromTheProxy)
{
    proxy.userTypes = QStringList{"personal", "team"};
    EXPECT_EQ(page.call("SyncFolder.getUserTypeList"),
              ok(QJsonObject{{"userTypeList", QJsonArray{"personal", "team"}}}));
}

TEST_F(SyncFolderTest, TheCloudBoxStartsWithCheckedSwitches)
{
    std::vector<std::pair<QString, QStringList>> started;
    dorodaz::setProcessStarter([&](const QString& exe, const QStringList& args) { started.emplace_back(exe, args); });
    struct Case
    {
        QJsonValue options;
        QJsonObject answer;
    };
    const Case missing[] = {
        {QJsonObject(), failed(3, "empty params")},
        {QJsonObject{{"tab", "docs"}}, failed(3, "exe not exists")},
    };
    for (const Case& c : missing)
        EXPECT_EQ(page.call("SyncFolder.showOrvBox", {c.options}), c.answer);

    const QString exe = qmr::dirs::compactLaunchExePath();
    QDir().mkpath(QFileInfo(exe).path());
    QFile(exe).open(QIODevice::WriteOnly);
    const Case cases[] = {
        {QJsonObject{{"from", "page"}}, failed(3, "tab is empty")},
        {QJsonObject{{"tab", "docs"}}, failed(3, "from is empty")},
        {QJsonObject{{"tab", "docs /quit"}, {"from", "page"}}, failed(3, "wrong parameters.")},
        {QJsonObject{{"tab", "docs"}, {"from", "a\"b"}}, failed(3, "wrong parameters.")},
        {QJsonObject{{"tab", "do\tcs"}, {"from", "p"}}, failed(3, "wrong parameters.")},
        {QJsonObject{{"tab", "d\u0001"}, {"from", "p"}}, failed(3, "wrong parameters.")},
        {QJsonObject{{"tab", "%2"}, {"from", "page"}}, kDone},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.call("SyncFolder.showOrvBox", {c.options}), c.answer);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].first, exe);
    EXPECT_EQ(started[0].second, (QStringList{"/sarnbangong", "/orvbox", "/tab:%2", "/category:%2",
                                              "/trayState:correct", "/from:page", "autologin"}));
    dorodaz::setProcessStarter({});
}

TEST(SyncFolderIntranet, WithoutACloudHandlerMembersAnswerTheirRow)
{
    FakeCloudProxy proxy;
    ScriptPage page;
    writeProfileJson("features.json", {{"supported", QJsonArray{0x40000}}});
    const auto fn = page.function();
    EXPECT_EQ(page.call("SyncFolder.getFolderSize", {QJsonObject(), fn}), failed(3, "empty this pointer."));
    EXPECT_EQ(page.call("SyncFolder.scanFolder", {QJsonObject(), fn}), failed(3, "m_syncFolderHandler is nullptr"));
    EXPECT_EQ(page.call("SyncFolder.showCompanyPrivilegeDlg", {QJsonObject()}), failed(3, "empty handle."));
    EXPECT_EQ(page.call("SyncFolder.addNotifyListener", {fn}), kDone);
    EXPECT_TRUE(proxy.adapter.subscriptions.empty());
    EXPECT_TRUE(proxy.calls.empty());
}

TEST(CloudAdapterObject, ChecksComeInOrder)
{
    FakeCloudProxy proxy;
    ScriptPage page;
    const auto fn = page.function();
    const QJsonObject good{{"uri", "docs/list"}, {"params", QJsonObject{{"page", 1}}}};
    struct Case
    {
        QJsonArray args;
        QJsonObject answer;
    };
    const Case cases[] = {
        {{good}, failed(1, "arg size error; actual size: 1; expected size: 2")},
        {{good, fn, 3}, failed(1, "arg size error; actual size: 3; expected size: 2")},
        {{QJsonObject{{"params", QJsonObject{{"a", 1}}}}, fn}, failed(1, "empty uri")},
        {{QJsonObject{{"uri", "x"}, {"params", QJsonObject()}}, fn}, failed(1, "empty paramsMap")},
        {{QJsonObject{{"uri", "x"}}, fn}, failed(1, "empty paramsMap")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.call("CloudAdapter.commonRequest", c.args), c.answer);
    EXPECT_TRUE(proxy.adapter.requests.empty());
    proxy.hasAdapter = false;
    EXPECT_EQ(page.call("CloudAdapter.commonRequest", {good}), failed(3, "handle nullptr error"));
}

TEST(CloudAdapterObject, ResultsReachTheFunctionUntilOneFinishes)
{
    FakeCloudProxy proxy;
    ScriptPage page;
    const auto fn = page.function();
    EXPECT_EQ(page.call("CloudAdapter.commonRequest",
                        {QJsonObject{{"uri", "docs/list"}, {"params", QJsonObject{{"page", 1}}}}, fn}),
              ok(QJsonObject{{"requestId", "adapter-1"}}));
    ASSERT_EQ(proxy.adapter.requests.size(), 1u);
    EXPECT_EQ(proxy.adapter.requests[0].uri, "docs/list");
    EXPECT_EQ(proxy.adapter.requests[0].params, (QJsonObject{{"page", 1}}));
    for (const char* status : {"Running", "pending"})
        EXPECT_TRUE(proxy.adapter.result(0, "adapter-1", {{"statusData", QJsonObject{{"status", status}}}, {"n", 1}}));
    EXPECT_TRUE(proxy.adapter.result(0, "adapter-1", {{"statusData", QJsonObject{{"status", "done"}}}}));
    EXPECT_EQ(page.calls(fn).size(), 3u);
    EXPECT_EQ(page.calls(fn)[0].at(0).toObject(),
              (QJsonObject{{"requestId", "adapter-1"},
                           {"bizOutput", QJsonObject{{"statusData", QJsonObject{{"status", "Running"}}}, {"n", 1}}}}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(proxy.adapter.result(0, "adapter-1", {}));
}

TEST(CloudAdapterObject, FinishingStatuses)
{
    for (const auto& [status, finishes] :
         {std::pair{QJsonObject{{"statusData", QJsonObject{{"status", "ABORTED"}}}}, true},
          {QJsonObject{{"statusData", QJsonObject{{"status", "Running"}}}}, false},
          {QJsonObject{{"statusData", QJsonObject()}}, true},
          {QJsonObject{}, true}}) {
        EXPECT_EQ(KCloudAdapterJsEventObjProxy::isFinished(status.value("statusData").toObject()), finishes);
    }
}

TEST(WebDocsControlObject, ReportsTheLabelAndAsksForTheToast)
{
    FakeCloudProxy proxy;
    ScriptPage page;
    struct Case
    {
        QJsonObject options;
        QVariantMap argMap;
    };
    const Case cases[] = {
        {{{"group_id", "g"},
          {"file_id", "f"},
          {"uuid", "doc-1"},
          {"label", QJsonObject{{"level", 2}}},
          {"has_perm_edit", true}},
         {{"groupId", "g"}, {"fileId", "f"}, {"label", "{\"level\":2}"}, {"hasPermEdit", "true"}}},
        {{{"label", "secret"}}, {{"groupId", ""}, {"fileId", ""}, {"hasPermEdit", "false"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page.call("WebDocsControl.notifySetupFinished", {c.options}), ok(""));
        EXPECT_EQ(FakeCloudProxy::operation(proxy.last()), "updateClassifyLabelStatus");
        EXPECT_EQ(FakeCloudProxy::args(proxy.last()), c.argMap);
        EXPECT_TRUE(proxy.last().slot.isEmpty());
    }
    EXPECT_EQ(proxy.assets.asked, (QStringList{"doc-1", ""}));
    EXPECT_EQ(page.call("WebDocsControl.notifySetupFinished", {5}), failed(1, "missing required parameters."));
    proxy.giveIds = false;
    EXPECT_EQ(page.call("WebDocsControl.notifySetupFinished", {QJsonObject()}), failed(3));
    KCoreApplication::setCloudSvrProxy(nullptr);
    EXPECT_EQ(page.call("WebDocsControl.notifySetupFinished", {QJsonObject()}), failed(3, "empty core app."));
}

class ToastTarget : public QObject
{
    Q_OBJECT
public:
    int shown = 0;
public slots:
    void slot_showClassifyLabelSetUpToast(bool) { ++shown; }
};

TEST(WebDocsControlObject, TheToastIsShownOnALaterTurnOrLogged)
{
    FakeCloudProxy proxy;
    ScriptPage page;
    ToastTarget target;
    QObject plain;
    proxy.assets.documents.insert("doc", &target);
    proxy.assets.documents.insert("plain", &plain);
    page.call("WebDocsControl.notifySetupFinished", {QJsonObject{{"uuid", "doc"}}});
    EXPECT_EQ(target.shown, 0);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return target.shown == 1; }));
    page.call("WebDocsControl.notifySetupFinished", {QJsonObject{{"uuid", "plain"}}});
    EXPECT_TRUE(logText().contains("QObject::slot_showClassifyLabelSetUpToast fail"));
}

TEST(PaymentObject, BuildsTheQueryAndOpensThePage)
{
    FakeCloudProxy proxy;
    ScriptPage page;
    struct Case
    {
        QJsonObject options;
        QString query;
    };
    // Keys of a page's object come in the page's own order; csource always leads.
    const Case cases[] = {
        {{{"a", "x"}, {"b", 2}, {"csource", "abc"}}, "abc&a=x&b=2"},
        {{{"csource", "abc"}}, "abc"},
        {{}, ""},
        {{{"a", "x"}, {"csource", ""}}, "&a=x"},
        {{{"q", "a&b=c"}, {"useBrowserParent", true}}, "q=a&b=c"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page.call("Payment.open", {c.options}), kDone);
        EXPECT_EQ(proxy.payPages.back().query, c.query);
        EXPECT_EQ(proxy.payPages.back().extra, "");
        EXPECT_TRUE(proxy.payPages.back().flag);
    }
    KCoreApplication::setCloudSvrProxy(nullptr);
    EXPECT_EQ(page.call("Payment.open", {QJsonObject()}), failed(3));
}

TEST(PaymentObject, TheParentIsThePagesWindowOnlyWhenAskedFor)
{
    FakeCloudProxy proxy;
    QWidget window;
    ScriptPage page(HWND(window.winId()));
    page.call("Payment.open", {QJsonObject{{"useBrowserParent", true}}});
    EXPECT_EQ(proxy.payPages.back().parent, &window);
    // Otherwise the application's main window, which these tests have none of.
    page.call("Payment.open", {QJsonObject{{"useBrowserParent", false}}});
    EXPECT_EQ(proxy.payPages.back().parent, nullptr);
}

#include "test_syncfolder.moc"
