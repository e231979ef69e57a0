/*
 * Drives the CloudDoc script object through a ScriptPage and pins both directions of its traffic:
 * what a script call makes the cloud proxy receive, and how the proxy's reply settles the promise
 * the script holds. FakeCloudProxy records the calls and replies when a test tells it to, so a
 * test looks at proxy.last() after the page call and awaits the promise after the reply. Account
 * state sits in FakeAccountSdk and may change between calls, since the members look at it when
 * called. The RequiredArgs test covers the options check by itself, without page or proxy.
 */
#include "account/fakeaccountsdk.h"
#include "cloud/clouddoc.h"
#include "fakecloudproxy.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include "dorodaz/profile.h"

#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

namespace {

class CloudDocTest : public ::testing::Test
{
protected:
    // The id u-1 comes back as userId in the expected messages and as the key looked up in
    // cloud-settings.json, so a change here has to be made in those places too.
    CloudDocTest()
    {
        sdk.account.loggedIn = true;
        sdk.account.user.userId = QStringLiteral("u-1");
    }

    // The member's promise after the proxy replied through `answer`.
    ScriptPage::Settled answered(const QString& member, const QJsonArray& args,
                                 const std::function<void(const FakeCloudProxy::Call&)>& answer)
    {
        const QJsonValue promise = page.call("CloudDoc." + member, args);
        EXPECT_EQ(promise.toObject().value("$"), "p") << member.toStdString();
        // The reply goes to the latest recorded call, so the member has to send during page.call.
        // With an empty `answer`, or no call on record, the helper goes straight to waiting.
        if (!proxy.calls.empty() && answer)
            answer(proxy.last());
        return page.await(promise);
    }

    // Destroyed in reverse order: the page and the script objects in it go first, while the proxy
    // and the account they use still exist.
    FakeAccountSdk sdk;
    FakeCloudProxy proxy;
    ScriptPage page;
};

} // namespace

TEST(CloudDocObject, ListsItsMembersInOrder)
{
    ScriptPage page;
    // QStringList compares position by position, so a member that is added, dropped or moved fails
    // here until this list follows.
    EXPECT_EQ(page.members(page.bind("CloudDoc")),
              (QStringList{"Ombrelapi", "getCloudCachedFile", "uploadFile2CloudFolder", "openCloudFolder",
                           "getDefaultWorkSpace", "createUploadFileTask", "getMyCloudDocumentsLocalPath", "syncFolder",
                           "saveToCloudDir", "getRoamingMode", "changeRoamingMode", "getPersonalPrivateGroup",
                           "addEventListener", "removeEventListener", "dispatchEvent", "getAllEventInfo"}));
}

TEST_F(CloudDocTest, EachMemberSendsItsMessage)
{
    // A folder that exists while the test runs. saveToCloudDir sends itemType 2 for it and
    // itemType 1 for /no/such/file, so the path is looked up on disk, and one that isn't there
    // counts as 1.
    QTemporaryDir folder;
    struct Case
    {
        QString member;
        QJsonArray args;
        // getMyCloudDocumentsLocalPath and getPersonalPrivateGroup share sarnIpcCall and
        // SarnIpcArg; the "method" entry inside the message and the slot tell them apart.
        QString method, type;
        // Compared as a whole, so a surplus or missing key fails just as a wrong value does. Key
        // order doesn't count, because QVariantMap sorts by key: extraParam {z, a} equals {a, z}.
        QVariantMap message;
        QString slot;
    };
    // userData is the file list joined by "|": [/a/1, /a/2] gives /a/1|/a/2, and a single file
    // gives no separator. An upload with an empty cloudPath is sent as it stands. syncFolder takes
    // userId from its options (u-9) and not from the signed-in u-1, and its folderId goes out as
    // fileId, empty when left out.
    const Case cases[] = {
        {"getCloudCachedFile",
         {"docs/a.txt"},
         "getCloudFileCachePath",
         "GetCloudFileCachePathArg",
         {{"userId", "u-1"}, {"cloudPath", "docs/a.txt"}, {"extraParam", QVariantMap()}},
         "onGetFileCacheInfo"},
        {"uploadFile2CloudFolder",
         {QJsonObject{{"cloudPath", "in"}, {"files", QJsonArray{"/a/1", "/a/2"}}}},
         "uploadFilesToCloud",
         "UploadFilesToCloudArg",
         {{"userId", "u-1"},
          {"cloudPath", "in"},
          {"srcFiles", QStringList{"/a/1", "/a/2"}},
          {"createWhenNoExists", true},
          {"userData", "/a/1|/a/2"},
          {"uploadFrom", "zadededado"}},
         "onFileSynced"},
        {"uploadFile2CloudFolder",
         {QJsonObject{{"cloudPath", ""}, {"files", QJsonArray{"/one"}}}},
         "uploadFilesToCloud",
         "UploadFilesToCloudArg",
         {{"userId", "u-1"},
          {"cloudPath", ""},
          {"srcFiles", QStringList{"/one"}},
          {"createWhenNoExists", true},
          {"userData", "/one"},
          {"uploadFrom", "zadededado"}},
         "onFileSynced"},
        {"openCloudFolder",
         {"team"},
         "openVirtualCloudDisk",
         "OpenVirtualCloudDiskArg",
         {{"userId", "u-1"}, {"openFrom", ""}, {"fileId", ""}, {"cloudPath", "team"}, {"createWhenNoExists", false}},
         "onOpenFolderFinished"},
        {"getDefaultWorkSpace",
         {},
         "getDefaultWorkspace",
         "GetDefaultWorkspaceArg",
         {{"callFrom", "additional"}, {"extraParam", QVariantMap()}},
         "onGetDefaultWorkspace"},
        {"getMyCloudDocumentsLocalPath",
         {},
         "sarnIpcCall",
         "SarnIpcArg",
         {{"nameSpace", ""}, {"method", "getMyCloudDocumentsLocalPath"}, {"argMap", QVariantMap()}},
         "onGetMyCloudDocumentsLocalPath"},
        {"getPersonalPrivateGroup",
         {},
         "sarnIpcCall",
         "SarnIpcArg",
         {{"nameSpace", ""}, {"method", "getPersonalPrivateGroup"}, {"argMap", QVariantMap()}},
         "onGetPersonalPrivateGroup"},
        {"syncFolder",
         {QJsonObject{{"userId", "u-9"},
                      {"groupId", "g"},
                      {"depth", 2},
                      {"folderId", "f"},
                      {"extraParam", QJsonObject{{"z", "1"}, {"a", "2"}}}}},
         "syncFolder",
         "SyncFolderArg",
         {{"userId", "u-9"},
          {"groupId", "g"},
          {"fileId", "f"},
          {"depth", 2},
          {"extraParam", QVariantMap{{"a", "2"}, {"z", "1"}}}},
         "onSyncFolderFinished"},
        {"syncFolder",
         {QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", 1}, {"extraParam", QJsonObject()}}},
         "syncFolder",
         "SyncFolderArg",
         {{"userId", "u"}, {"groupId", "g"}, {"fileId", ""}, {"depth", 1}, {"extraParam", QVariantMap()}},
         "onSyncFolderFinished"},
        {"saveToCloudDir",
         {folder.path()},
         "saveToCloudDir",
         "SaveToCloudDirArg",
         {{"groupId", ""}, {"userId", "u-1"}, {"fileId", ""}, {"fname", folder.path()}, {"itemType", 2}},
         "onSaveToCloudDir"},
        {"saveToCloudDir",
         {"/no/such/file"},
         "saveToCloudDir",
         "SaveToCloudDirArg",
         {{"groupId", ""}, {"userId", "u-1"}, {"fileId", ""}, {"fname", "/no/such/file"}, {"itemType", 1}},
         "onSaveToCloudDir"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.toStdString());
        const std::size_t before = proxy.calls.size();
        EXPECT_EQ(page.call("CloudDoc." + c.member, c.args).toObject().value("$"), "p");
        // Fatal, because the checks below read the newest call: without a new one they would judge
        // the previous row's message.
        ASSERT_EQ(proxy.calls.size(), before + 1);
        EXPECT_EQ(proxy.last().method, c.method);
        EXPECT_EQ(proxy.last().type, c.type);
        EXPECT_EQ(proxy.last().message, c.message);
        EXPECT_EQ(proxy.last().slot, c.slot);
    }
}

TEST_F(CloudDocTest, ChangeRoamingModeAsksForTheModeAsAList)
{
    // The argument is taken by its truth value: the number 0 asks for "manual", true for "auto".
    for (const auto& [arg, mode] : {std::pair{QJsonValue(0), "manual"}, {QJsonValue(true), "auto"}}) {
        page.call("CloudDoc.changeRoamingMode", {arg});
        EXPECT_EQ(proxy.last().method, "changeRoamingMode");
        EXPECT_EQ(proxy.last().list, QStringList{mode});
    }
}

// A row plays one reply and states how the promise ends. The reply's ok flag and, where the result
// carries one, its own code both count: success needs true and 0.
TEST_F(CloudDocTest, EachReplySettlesItsPromise)
{
    using Call = FakeCloudProxy::Call;
    struct Case
    {
        QString member;
        QJsonArray args;
        std::function<void(const Call&)> answer;
        bool fulfilled;
        QJsonValue value;
    };
    auto sarn = [this](bool ok, const orv::sarn::SarnIpcResult& r) {
        // Captures by value, because r refers to a temporary of the table's initializer that is
        // gone when the loop runs the lambda. The fixture behind `this` outlives the table.
        return [=, this](const Call& c) { proxy.replySarn(c, ok, r); };
    };
    // An upload code of 5 and a folder code of 1 reject although the ok flag is true.
    // getPersonalPrivateGroup hands on just the "response" string, so a reply without that entry
    // rejects, while getMyCloudDocumentsLocalPath passes the whole map on as an object.
    const Case cases[] = {
        {"getCloudCachedFile",
         {"a"},
         [this](const Call& c) {
             proxy.reply(c, true, GetCloudFileCachePathResult{"/cache/a"}, "GetCloudFileCachePathResult");
         },
         true,
         "/cache/a"},
        {"getCloudCachedFile",
         {"a"},
         [this](const Call& c) { proxy.reply(c, false, GetCloudFileCachePathResult{}, "GetCloudFileCachePathResult"); },
         false,
         "Get file cache info failed."},
        {"uploadFile2CloudFolder",
         {QJsonObject{{"cloudPath", "x"}, {"files", QJsonArray{"/f"}}}},
         [this](const Call& c) { proxy.reply(c, true, UploadFilesToCloudResult{0}, "UploadFilesToCloudResult"); },
         true,
         js::undefined()},
        {"uploadFile2CloudFolder",
         {QJsonObject{{"cloudPath", "x"}, {"files", QJsonArray{"/f"}}}},
         [this](const Call& c) { proxy.reply(c, true, UploadFilesToCloudResult{5}, "UploadFilesToCloudResult"); },
         false,
         "Sync files failed."},
        {"openCloudFolder",
         {"t"},
         [this](const Call& c) { proxy.reply(c, true, OpenVirtualCloudDiskResult{1}, "OpenVirtualCloudDiskResult"); },
         false,
         "open folder failed."},
        {"getDefaultWorkSpace",
         {},
         [this](const Call& c) {
             // isEnterpriseIP isn't a field of the reply but is worked out from it. The next row
             // differs only in its empty shown path, and that turns the flag false.
             proxy.reply(c, true, GetDefaultWorkspaceResult{0, "Team", "team/up", "g1"}, "GetDefaultWorkspaceResult");
         },
         true,
         QJsonObject{
             {"groupId", "g1"}, {"isEnterpriseIP", true}, {"showCloudPath", "Team"}, {"uploadCloudPath", "team/up"}}},
        {"getDefaultWorkSpace",
         {},
         [this](const Call& c) {
             proxy.reply(c, true, GetDefaultWorkspaceResult{0, "", "team/up", "g1"}, "GetDefaultWorkspaceResult");
         },
         true,
         QJsonObject{
             {"groupId", "g1"}, {"isEnterpriseIP", false}, {"showCloudPath", ""}, {"uploadCloudPath", "team/up"}}},
        {"getDefaultWorkSpace",
         {},
         [this](const Call& c) {
             // A filled shown path isn't enough by itself: with ORV/up for uploads and no group,
             // the flag is false.
             proxy.reply(c, true, GetDefaultWorkspaceResult{0, "Mine", "ORV/up", ""}, "GetDefaultWorkspaceResult");
         },
         true,
         QJsonObject{
             {"groupId", ""}, {"isEnterpriseIP", false}, {"showCloudPath", "Mine"}, {"uploadCloudPath", "ORV/up"}}},
        {"saveToCloudDir",
         {"/p"},
         [this](const Call& c) { proxy.reply(c, false, SaveToCloudDirResult{0}, "SaveToCloudDirResult"); },
         false,
         "Save to cloud dir failed."},
        {"changeRoamingMode",
         {true},
         [this](const Call& c) { proxy.reply(c, true, KRpcResponse{}, "KRpcResponse"); },
         true,
         js::undefined()},
        {"getPersonalPrivateGroup", {}, sarn(true, {0, {{"response", "{\"id\":7}"}}, ""}), true, "{\"id\":7}"},
        {"getPersonalPrivateGroup",
         {},
         sarn(true, {0, {{"other", "x"}}, ""}),
         false,
         "Get personal private group failed."},
        {"getMyCloudDocumentsLocalPath",
         {},
         sarn(true, {0, {{"path", "/c"}, {"n", "1"}}, ""}),
         true,
         QJsonObject{{"n", "1"}, {"path", "/c"}}},
        {"getMyCloudDocumentsLocalPath",
         {},
         sarn(true, {3, {}, ""}),
         false,
         "Get my cloud documents local path failed."},
        {"syncFolder",
         {QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", 1}}},
         [this](const Call& c) {
             proxy.reply(c, true, SyncFolderResult{0, {{"synced", "3"}}}, "SyncFolderResult");
         },
         true,
         QJsonObject{{"synced", "3"}}},
        {"syncFolder",
         {QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", 1}}},
         [this](const Call& c) {
             // The code is 0 here, so the rejection comes from the false ok flag alone.
             proxy.reply(c, false, SyncFolderResult{0, {}}, "SyncFolderResult");
         },
         false,
         "Sync folder failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.toStdString());
        const ScriptPage::Settled settled = answered(c.member, c.args, c.answer);
        EXPECT_EQ(settled.fulfilled, c.fulfilled);
        EXPECT_EQ(settled.value, c.value);
    }
}

TEST_F(CloudDocTest, ASecondReplyFindsTheRequestGone)
{
    const QJsonValue promise = page.call("CloudDoc.getCloudCachedFile", {"a"});
    const FakeCloudProxy::Call call = proxy.last();
    proxy.reply(call, true, GetCloudFileCachePathResult{"/first"}, "GetCloudFileCachePathResult");
    EXPECT_EQ(page.await(promise).value, "/first");
    // Deletion asked for with deleteLater waits for the event loop. Sending the DeferredDelete
    // events here carries it out at once, so that the copied call's receiver can be seen to be
    // gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(call.receiver);
}

// Adds one failure after another without undoing the earlier ones, which brings out the order of
// the checks: cloud service first, then account SDK, then login. The steps below can't be swapped
// without losing that.
TEST_F(CloudDocTest, ChecksComeInOrderAndEachMemberReportsTheFirstThatFails)
{
    const QJsonObject upload{{"cloudPath", "x"}, {"files", QJsonArray{"/f"}}};
    const QJsonObject sync{{"userId", "u"}, {"groupId", "g"}, {"depth", 1}};
    struct Case
    {
        QString member;
        QJsonArray args;
        QString noLogin; // the answer when signed out; empty when the member sends all the same
    };
    const Case cases[] = {
        {"getCloudCachedFile", {"a"}, "User not login"},
        {"changeRoamingMode", {true}, "User not login"},
        {"openCloudFolder", {"t"}, {}},
        {"saveToCloudDir", {"/p"}, {}},
        {"uploadFile2CloudFolder", {upload}, {}},
    };
    sdk.account.loggedIn = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.member.toStdString());
        const std::size_t before = proxy.calls.size();
        const QJsonValue promise = page.call("CloudDoc." + c.member, c.args);
        if (c.noLogin.isEmpty()) {
            // Members without a noLogin text send although signed out. No reply is given, so their
            // promises stay pending and aren't awaited.
            EXPECT_EQ(proxy.calls.size(), before + 1);
        } else {
            const ScriptPage::Settled settled = page.await(promise);
            EXPECT_FALSE(settled.fulfilled);
            EXPECT_EQ(settled.value, c.noLogin);
        }
    }
    // getRoamingMode answers at once with a result object and not with a promise, so its failure
    // is code 3 with the text that the promises reject with.
    EXPECT_EQ(page.call("CloudDoc.getRoamingMode"), failed(3, "User not login"));

    // loggedIn is still false, yet the answer is now the SDK text, so the SDK is checked before
    // the login. The members that sent while signed out fail here as well.
    sdk.hasAccount = false;
    for (const Case& c : cases)
        EXPECT_EQ(page.await(page.call("CloudDoc." + c.member, c.args)).value, "Get account SDK error.");
    EXPECT_EQ(page.call("CloudDoc.getRoamingMode"), failed(3, "Get account SDK error."));

    KCoreApplication::setCloudSvrProxy(nullptr);
    const std::size_t sent = proxy.calls.size();
    for (const QString member :
         {"getCloudCachedFile", "changeRoamingMode", "openCloudFolder", "saveToCloudDir", "uploadFile2CloudFolder",
          "getDefaultWorkSpace", "getMyCloudDocumentsLocalPath", "getPersonalPrivateGroup", "syncFolder"}) {
        SCOPED_TRACE(member.toStdString());
        // openCloudFolder rejects "" with "wrong parameters." when the service is there. That the
        // service error comes back for it here shows that the service is checked before the
        // arguments.
        const ScriptPage::Settled settled = page.await(page.call("CloudDoc." + member, {"", sync}));
        EXPECT_FALSE(settled.fulfilled);
        EXPECT_EQ(settled.value, "Cloud service error.");
    }
    EXPECT_EQ(page.call("CloudDoc.getRoamingMode"), failed(3, "Cloud service error."));
    EXPECT_EQ(proxy.calls.size(), sent);
}

TEST_F(CloudDocTest, OptionsAreCheckedBeforeAnythingIsSent)
{
    struct Case
    {
        QString member;
        QJsonValue options;
        QString error;
    };
    // An absent key, or options that aren't an object, give the missing text; a value of the wrong
    // kind gives the wrong text. Nothing is converted: depth "2" and depth 1.5 both fail, and so
    // does the number in extraParam {a: 1}. {groupId: 1} has a bad groupId but also lacks userId,
    // and is reported as missing. A file list must be non-empty and hold strings throughout.
    const Case cases[] = {
        {"syncFolder", QJsonObject{{"userId", "u"}, {"groupId", "g"}}, "missing required parameters."},
        {"syncFolder", QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", "2"}}, "wrong parameters."},
        {"syncFolder", QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", 1.5}}, "wrong parameters."},
        {"syncFolder", QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", 1}, {"folderId", 3}},
         "wrong parameters."},
        {"syncFolder",
         QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", 1}, {"extraParam", QJsonObject{{"a", 1}}}},
         "wrong parameters."},
        {"syncFolder", QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", 1}, {"extraParam", "x"}},
         "wrong parameters."},
        {"syncFolder", QJsonObject{{"groupId", 1}}, "missing required parameters."},
        {"syncFolder", "not an object", "missing required parameters."},
        {"uploadFile2CloudFolder", QJsonObject{{"cloudPath", "x"}, {"files", QJsonArray()}}, "wrong parameters."},
        {"uploadFile2CloudFolder", QJsonObject{{"cloudPath", "x"}, {"files", QJsonArray{"/a", 2}}},
         "wrong parameters."},
        {"uploadFile2CloudFolder", QJsonObject{{"files", QJsonArray{"/a"}}}, "missing required parameters."},
        {"openCloudFolder", "", "wrong parameters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QJsonDocument(QJsonArray{c.member, c.options}).toJson().toStdString());
        const ScriptPage::Settled settled = page.await(page.call("CloudDoc." + c.member, {c.options}));
        EXPECT_FALSE(settled.fulfilled);
        EXPECT_EQ(settled.value, c.error);
    }
    EXPECT_TRUE(proxy.calls.empty());
}

TEST(RequiredArgs, OnlyTheFirstFailingEntryIsReported)
{
    QString error = "kept";
    const RequiredArgSpec spec{{"a", QVariant::String}, {"b", QVariant::Int}};
    // b holds text where an Int is asked for, but a comes first in the spec and is missing, so the
    // missing text wins.
    EXPECT_FALSE(checkRequiredArgs({{"b", "text"}}, spec, error));
    EXPECT_EQ(error, "missing required parameters.");
    EXPECT_FALSE(checkRequiredArgs({{"a", "x"}, {"b", "text"}}, spec, error));
    EXPECT_EQ(error, "wrong parameters.");
    error = "kept";
    // c isn't in the spec, so its invalid QVariant is passed over, and success leaves the error
    // text untouched.
    EXPECT_TRUE(checkRequiredArgs({{"a", "x"}, {"b", 1}, {"c", QVariant()}}, spec, error));
    EXPECT_EQ(error, "kept");
}

TEST_F(CloudDocTest, NothingSentRejectsWithTheMethod)
{
    // Without a request id the members take the request as not sent. The rejection names the proxy
    // method and not the script member, hence sarnIpcCall for getPersonalPrivateGroup.
    proxy.giveIds = false;
    EXPECT_EQ(page.await(page.call("CloudDoc.getPersonalPrivateGroup")).value, "Call sarnIpcCall failed.");
    EXPECT_EQ(page.await(page.call("CloudDoc.getCloudCachedFile", {"a"})).value, "Call getCloudFileCachePath failed.");
    EXPECT_EQ(page.await(page.call("CloudDoc.changeRoamingMode", {false})).value, "Call changeRoamingMode failed.");
}

TEST_F(CloudDocTest, GetRoamingModeReadsTheUsersMode)
{
    EXPECT_EQ(page.call("CloudDoc.getRoamingMode"), ok("auto"));
    // The file maps user ids to modes. u-2 has the other mode, so reading the wrong entry would
    // show.
    dorodaz::KProfile::writeAtomically(dorodaz::KProfile::filePath("cloud-settings.json"),
                                       R"({"roamingMode":{"u-1":"manual","u-2":"auto"}})");
    EXPECT_EQ(page.call("CloudDoc.getRoamingMode"), ok("manual"));
}

TEST_F(CloudDocTest, LoginAndRoamingChangesReachEveryPage)
{
    const auto login = page.function();
    const auto roaming = page.function();
    page.call("CloudDoc.addEventListener", {"clouddoc.loginstatus.changed", login});
    page.call("CloudDoc.addEventListener", {"clouddoc.roamingmode.changed", roaming});

    // The event's isLogin follows the proxy's login state and not the account SDK, which still
    // says signed in. It has to be set before the signal goes out.
    proxy.login.isLoggedIn = false;
    proxy.emitLoginChanged();
    // Of these three notices the first is passed on with its data, the second is dropped because
    // its type differs in the case of one letter, and the third, which has no data, arrives as an
    // empty string.
    emit proxy.events.signal_notifyActionsMapDefault({{"type", "docCloudSyncStatus"}, {"data", "manual"}});
    emit proxy.events.signal_notifyActionsMapDefault({{"type", "DocCloudSyncStatus"}, {"data", "x"}});
    emit proxy.events.signal_notifyActionsMapDefault({{"type", "docCloudSyncStatus"}});
    // The dropped notice was emitted between the two awaited ones, so if it were delivered it
    // would stand in the list compared below.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return page.calls(roaming).size() == 2; }));
    EXPECT_EQ(page.calls(login), (std::vector<QJsonArray>{{QJsonObject{{"isLogin", false}}}}));
    EXPECT_EQ(page.calls(roaming), (std::vector<QJsonArray>{{"manual"}, {""}}));
}

TEST_F(CloudDocTest, EachReadOfOmbrelapiGivesANewObject)
{
    const QJsonValue doc = page.bind("CloudDoc");
    const QJsonValue first = page.get(doc, "Ombrelapi");
    const QJsonValue second = page.get(doc, "Ombrelapi");
    EXPECT_EQ(page.members(first), QStringList{"commonRequest"});
    EXPECT_NE(first.toObject().value("id"), second.toObject().value("id"));
}
