// The library over the local cloud service, as the host program runs it.

#include "account/fakeaccountsdk.h"
#include "cloud/sarn/sarnipcwrapper.h"
#include "cloud/sarn/sarnmessages.h"
#include "dorodaz/cloud/localcloud.h"
#include "dorodaz/profile.h"
#include "qtprinters.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>

namespace {

// Puts the local cloud service where other tests have a fake proxy: files are really copied on
// disk and answers arrive later through the event loop, so a test adds its listeners and then
// waits with waitFor. The starting state is user u-1, signed in.
class LocalCloudTest : public ::testing::Test
{
protected:
    LocalCloudTest()
    {
        sdk.account.loggedIn = true;
        sdk.account.user.userId = "u-1";
        KCoreApplication::setCloudSvrProxy(&service);
    }
    // Runs before the members are destroyed, so the application lets go of the service while it
    // still exists.
    ~LocalCloudTest() override { KCoreApplication::setCloudSvrProxy(nullptr); }

    static QString made(const QString& folder)
    {
        QDir().mkpath(folder);
        return folder;
    }
    // Missing parent folders are made on the way. The file is closed, and its contents flushed,
    // when `file` goes out of scope at the return, so callers can use the path at once.
    QString write(const QString& relative, const QByteArray& contents)
    {
        QString path = local.filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(contents);
        return path;
    }
    static QString cloud(const QString& relative) { return dorodaz::KLocalCloudService::cloudRoot() + "/" + relative; }
    // The one answer of a SyncFolder member that answers through its function.
    QJsonObject later(const QString& member, const QJsonObject& options)
    {
        const auto fn = page.function();
        // The call itself only says that the request was taken; the outcome, good or bad, comes as
        // the first argument of `fn`.
        EXPECT_EQ(page.call("SyncFolder." + member, {options, fn}), ok());
        EXPECT_TRUE(ScriptPage::waitFor([&] { return !page.calls(fn).empty(); }));
        // After a timeout there is no call to read, and back() on an empty vector would be
        // undefined. The empty object makes the caller's own checks fail instead.
        return page.calls(fn).empty() ? QJsonObject() : page.calls(fn).back().at(0).toObject();
    }

    FakeAccountSdk sdk;
    ScriptPage page; // opens the profile that the service's cloud lives in
    // Built after the page has opened the profile and destroyed before the page goes.
    dorodaz::KLocalCloudService service;
    // The files a test writes lie one level down, so that those it writes beside them ("../x") stay
    // inside the temporary folder and go with it.
    QTemporaryDir outer;
    // Has to follow `outer`, whose path it needs when it is initialized; made() creates the folder
    // in the same step.
    QDir local{made(outer.filePath("local"))};
};

} // namespace

TEST_F(LocalCloudTest, AnUploadCopiesWithProgressAndLandsInTheCloud)
{
    // 3145745 bytes. The odd 17 at the end mean that a copy made in blocks of a power of two ends
    // with a short block, which must land too.
    const QByteArray contents(3 * 1024 * 1024 + 17, 'x');
    const QString file = write("report.txt", contents);
    write("../cloud-upload-clash", {});
    // The "data" of the answer is the handle of the task object. The cloudDir parts are joined by
    // "/", so the file is bound for team/2026/report.txt.
    const QJsonValue task =
        page.call(
                "CloudDoc.createUploadFileTask",
                {QJsonObject{{"filePath", file}, {"businessSource", "test"}, {"cloudDir", QJsonArray{"team", "2026"}}}})
            .toObject()
            .value("data");
    std::array heard{page.function(), page.function(), page.function()};
    // The listeners go on before start, so that the first event can't be missed.
    page.callOn(task, "addEventListener", {"cloud.upload.started", heard[0]});
    page.callOn(task, "addEventListener", {"cloud.upload.progressChanged", heard[1]});
    page.callOn(task, "addEventListener", {"cloud.upload.finished", heard[2]});
    EXPECT_EQ(page.callOn(task, "start"), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(heard[2]).empty(); }, 20000));
    // The start is announced exactly once, while the number of progress events depends on how the
    // copy goes, so one is enough.
    EXPECT_EQ(page.calls(heard[0]).size(), 1u);
    EXPECT_FALSE(page.calls(heard[1]).empty());
    const QJsonObject end = page.calls(heard[2]).back().at(0).toObject();
    EXPECT_EQ(end.value("status"), "1");
    EXPECT_EQ(end.value("progress"), "100");
    EXPECT_EQ(end.value("cloudPath"), "team/2026/report.txt");
    QFile landed(cloud("team/2026/report.txt"));
    ASSERT_TRUE(landed.open(QIODevice::ReadOnly));
    EXPECT_EQ(landed.readAll(), contents);

    // A second upload of the same name without renaming is refused; with it, a new name is found.
    page.callOn(task, "start");
    // The same task may be started again, and its listeners stay on it, so the second outcome is
    // the second entry in the list. Status "2" is a refusal, where "1" was a completed upload.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return page.calls(heard[2]).size() == 2; }));
    EXPECT_EQ(page.calls(heard[2]).back().at(0).toObject().value("status"), "2");
    const QJsonValue renaming =
        page.call("CloudDoc.createUploadFileTask", {QJsonObject{{"filePath", file},
                                                                {"businessSource", "t"},
                                                                {"cloudDir", QJsonArray{"team", "2026"}},
                                                                {"autoRename", true}}})
            .toObject()
            .value("data");
    const auto done = page.function();
    page.callOn(renaming, "addEventListener", {"cloud.upload.finished", done});
    page.callOn(renaming, "start");
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(done).empty(); }, 20000));
    EXPECT_EQ(page.calls(done).back().at(0).toObject().value("cloudPath"), "team/2026/report (1).txt");
}

TEST_F(LocalCloudTest, UploadsOfOneNameEachLandWholeAndLeaveNothingBehind)
{
    // Started together, so that the transfers overlap; the third is cancelled on its way.
    const QByteArray first(1024 * 1024 + 3, 'a'), second(700 * 1024, 'b');
    // One file name from three folders, so that the three uploads compete for team/report.txt. The
    // third is by far the largest, which leaves time to cancel it while it runs.
    const QString sources[] = {write("one/report.txt", first), write("two/report.txt", second),
                               write("three/report.txt", QByteArray(8 * 1024 * 1024, 'c'))};
    std::vector<ScriptPage::Function> finished;
    std::vector<QJsonValue> tasks;
    for (const QString& source : sources) {
        tasks.push_back(page.call("CloudDoc.createUploadFileTask", {QJsonObject{{"filePath", source},
                                                                                {"businessSource", "t"},
                                                                                {"cloudDir", QJsonArray{"team"}},
                                                                                {"autoRename", true}}})
                            .toObject()
                            .value("data"));
        // tasks and finished grow together: finished[i] hears the end of tasks[i].
        finished.push_back(page.function());
        page.callOn(tasks.back(), "addEventListener", {"cloud.upload.finished", finished.back()});
        ASSERT_EQ(page.callOn(tasks.back(), "start"), ok());
    }
    // Added after start and still in time, because the started event comes later than the call to
    // start. Waiting for it makes sure that the cancel meets a transfer that is under way.
    const auto started = page.function();
    page.callOn(tasks[2], "addEventListener", {"cloud.upload.started", started});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(started).empty(); }));
    page.callOn(tasks[2], "cancel");
    // A cancelled upload reports finished as well, with status "6", so the wait covers the three
    // of them.
    ASSERT_TRUE(ScriptPage::waitFor(
        [&] { return std::ranges::all_of(finished, [&](const auto& f) { return !page.calls(f).empty(); }); }, 20000));
    // Reads the newest finished event, so after a task is started again it gives the outcome of
    // the second run.
    auto end = [&](int i) {
        const QJsonObject e = page.calls(finished[i]).back().at(0).toObject();
        return std::pair{e.value("status").toString(), e.value("cloudPath").toString()};
    };
    // Names are given out in the order of the starts and not of the finishes: the first keeps
    // report.txt although the second is smaller and may be done sooner.
    EXPECT_EQ(end(0), std::pair(QString("1"), QString("team/report.txt")));
    EXPECT_EQ(end(1), std::pair(QString("1"), QString("team/report (1).txt")));
    EXPECT_EQ(end(2).first, "6");
    for (const auto& [name, contents] : {std::pair{"team/report.txt", first}, {"team/report (1).txt", second}}) {
        QFile landed(cloud(name));
        ASSERT_TRUE(landed.open(QIODevice::ReadOnly));
        // Compared inside EXPECT_TRUE, so that a failure prints the name and not a megabyte of
        // contents.
        EXPECT_TRUE(landed.readAll() == contents) << name;
    }
    // No part file is left, and the name the cancelled transfer held is free again.
    EXPECT_EQ(QDir(cloud("team")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              (QStringList{"report (1).txt", "report.txt"}));
    page.callOn(tasks[0], "start");
    ASSERT_TRUE(ScriptPage::waitFor([&] { return page.calls(finished[0]).size() == 2; }, 20000));
    // report.txt and report (1).txt are taken by now, so the search stops at (2), the name that
    // the cancelled upload no longer holds.
    EXPECT_EQ(end(0).second, "team/report (2).txt");
}

TEST_F(LocalCloudTest, ARenamedUploadKeepsItsNameWhole)
{
    // A name that is all suffix is a name of its own, and a name is used as it stands, "%1" too.
    const std::pair<QString, QString> cases[] = {
        {".env", ".env (1)"}, {"a%1b.txt", "a%1b (1).txt"}, {"notes", "notes (1)"}, {"x.tar.gz", "x.tar (1).gz"}};
    for (const auto& [name, renamed] : cases) {
        const QString file = write("names/" + name, "contents");
        QStringList landed;
        // The first round takes the plain name, the second finds it taken and has to rename. The
        // number goes before the last suffix only: x.tar.gz is split into x.tar and gz, which
        // gives x.tar (1).gz.
        for (int i = 0; i < 2; ++i) {
            const QJsonValue task =
                page.call("CloudDoc.createUploadFileTask", {QJsonObject{{"filePath", file},
                                                                        {"businessSource", "t"},
                                                                        {"cloudDir", QJsonArray{"names"}},
                                                                        {"autoRename", true}}})
                    .toObject()
                    .value("data");
            const auto done = page.function();
            page.callOn(task, "addEventListener", {"cloud.upload.finished", done});
            ASSERT_EQ(page.callOn(task, "start"), ok());
            ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(done).empty(); }, 20000));
            landed << page.calls(done).back().at(0).toObject().value("cloudPath").toString();
        }
        EXPECT_EQ(landed, (QStringList{"names/" + name, "names/" + renamed}));
    }
}

TEST_F(LocalCloudTest, FinishedUploadsKeepNoFileOpen)
{
    const QString file = write("small.txt", "small");
    // Starts `count` uploads of the same file and returns when their finished events are in, so
    // that descriptors are counted with no transfer under way.
    auto upload = [&](int count) {
        std::vector<ScriptPage::Function> finished;
        for (int i = 0; i < count; ++i) {
            const QJsonValue task =
                page.call("CloudDoc.createUploadFileTask",
                          {QJsonObject{{"filePath", file}, {"businessSource", "t"}, {"autoRename", true}}})
                    .toObject()
                    .value("data");
            finished.push_back(page.function());
            page.callOn(task, "addEventListener", {"cloud.upload.finished", finished.back()});
            page.callOn(task, "start");
        }
        EXPECT_TRUE(ScriptPage::waitFor(
            [&] { return std::ranges::all_of(finished, [&](const auto& f) { return !page.calls(f).empty(); }); }));
    };
    // On Linux this folder has one entry per open descriptor of the process. Listing it opens one
    // as well, which adds the same to both counts.
    auto open = [] { return QDir("/proc/self/fd").entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(); };
    upload(1); // whatever the first one opens for good
    const qsizetype before = open();
    // If each upload left just one descriptor open, the count would be 30 higher.
    upload(30);
    EXPECT_EQ(open(), before);
}

TEST_F(LocalCloudTest, UploadsThatCannotBeMadeFinishRefused)
{
    const QString file = write("a.txt", "a");
    struct Case
    {
        QJsonObject options;
        QString errorCode;
    };
    // The code tells the reasons apart: "28" for a source file that doesn't exist, "1" for a
    // cloudDir that climbs out of the cloud by "..".
    const Case cases[] = {
        {{{"filePath", local.filePath("missing")}, {"businessSource", ""}}, "28"},
        {{{"filePath", file}, {"businessSource", ""}, {"cloudDir", QJsonArray{"..", "outside"}}}, "1"},
    };
    for (const Case& c : cases) {
        const QJsonValue task = page.call("CloudDoc.createUploadFileTask", {c.options}).toObject().value("data");
        const auto finished = page.function();
        page.callOn(task, "addEventListener", {"cloud.upload.finished", finished});
        page.callOn(task, "start");
        ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(finished).empty(); }));
        EXPECT_EQ(page.calls(finished).back().at(0).toObject().value("uploadErrorCode"), c.errorCode);
    }
    // Joined to the cloud root, ["..", "outside"] names a folder beside it, which must not have
    // been made before the refusal.
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(dorodaz::KLocalCloudService::cloudRoot()).path() + "/outside"));

    // The source file exists and no cloudDir is given, so being signed out is what gets this
    // upload refused.
    sdk.account.loggedIn = false;
    const QJsonValue task =
        page.call("CloudDoc.createUploadFileTask", {QJsonObject{{"filePath", file}, {"businessSource", ""}}})
            .toObject()
            .value("data");
    const auto finished = page.function();
    page.callOn(task, "addEventListener", {"cloud.upload.finished", finished});
    page.callOn(task, "start");
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(finished).empty(); }));
    EXPECT_EQ(page.calls(finished).back().at(0).toObject().value("status"), "2");
}

TEST_F(LocalCloudTest, FolderSizesAndScansMeasure)
{
    write("tree/a", QByteArray(1000, 'a'));
    write("tree/sub/b", QByteArray(24, 'b'));
    const QJsonObject size = later("getFolderSize", {{"folderPath", local.filePath("tree")}});
    // 1000 + 24 bytes, so files in subfolders are counted. getFolderSize gives the size as a
    // number, scanFolder gives its figures as strings; its folderCount of 1 is sub, as the scanned
    // folder itself isn't counted.
    EXPECT_EQ(size, (QJsonObject{{"success", true}, {"msg", ""}, {"data", QJsonObject{{"size", 1024}}}}));
    const QJsonObject scan = later("scanFolder", {{"folderPath", local.filePath("tree")}});
    EXPECT_EQ(scan.value("data").toObject(), (QJsonObject{{"size", "1024"}, {"fileCount", "2"}, {"folderCount", "1"}}));
    EXPECT_FALSE(later("getFolderSize", {{"folderPath", local.filePath("none")}}).value("success").toBool());
}

TEST_F(LocalCloudTest, SyncingCopiesOnceRecordsAndNotifies)
{
    write("photos/one.jpg", "1");
    const auto notified = page.function();
    page.call("SyncFolder.addNotifyListener", {notified});
    // The precheck answers whether the folder could be synced and must leave no trace, so the
    // cloud has no sync folder after it.
    const QJsonObject pre = later("syncFolderPrecheck", {{"folderPath", local.filePath("photos")}});
    EXPECT_EQ(pre.value("data").toObject().value("valid"), "true");
    EXPECT_FALSE(QFileInfo::exists(cloud("sync")));

    const QJsonObject synced = later("syncFolder", {{"folderPath", local.filePath("photos")}});
    EXPECT_TRUE(synced.value("success").toBool());
    EXPECT_EQ(synced.value("data").toObject().value("cloudPath"), "sync/personal/photos");
    EXPECT_TRUE(QFileInfo::exists(cloud("sync/personal/photos/one.jpg")));
    // The listener has been on since before the precheck. The sync gives two notices in a fixed
    // order, first that the synced folders changed, then that the state did.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return page.calls(notified).size() == 2; }));
    EXPECT_EQ(page.calls(notified)[0].at(0).toObject().value("notifyType"), "notifySyncFolderChanged");
    EXPECT_EQ(page.calls(notified)[1].at(0).toObject().value("notifyType"), "notifySyncStateChanged");
    EXPECT_EQ(later("getSyncFolderCount", {{"userId", "u-1"}}).value("data").toObject().value("count"), "1");

    // Back to a local folder: nothing there is overwritten.
    write("back/photos/one.jpg", "mine");
    const QJsonObject back =
        later("syncToLocal", {{"fileId", "sync/personal/photos"}, {"folderPath", local.filePath("back")}});
    // The synced folder is put back under its own name, so its one.jpg meets back/photos/one.jpg.
    // The local file wins and the clash is counted as skipped.
    EXPECT_EQ(back.value("data").toObject().value("skipped"), "1");
    QFile kept(local.filePath("back/photos/one.jpg"));
    kept.open(QIODevice::ReadOnly);
    EXPECT_EQ(kept.readAll(), "mine");
}

TEST_F(LocalCloudTest, LocalTargetsInForbiddenPlacesOrHoldingTheCloudAreRefused)
{
    // Makes sure that the fileId "sync" used below exists, so that syncToLocal has a source and it
    // is the target that gets refused.
    QDir().mkpath(cloud("sync"));
    for (const QString& folder : {dorodaz::KProfile::path(), dorodaz::KLocalCloudService::cloudRoot(), cloud("sync"),
                                  QStringLiteral("/etc"), QStringLiteral("relative/path")}) {
        SCOPED_TRACE(folder.toStdString());
        EXPECT_EQ(later("checkSyncFolderPathValid", {{"folderPath", folder}}).value("data").toObject().value("valid"),
                  "false");
        // A refusal is read from the missing cloudPath or localPath in the data: those name the
        // place a copy went to.
        EXPECT_FALSE(later("syncFolder", {{"folderPath", folder}}).value("data").toObject().contains("cloudPath"));
        EXPECT_FALSE(later("syncToLocal", {{"fileId", "sync"}, {"folderPath", folder}})
                         .value("data")
                         .toObject()
                         .contains("localPath"));
    }
}

// A link followed by parent steps leads out of the local folder: hop/.. is the profile's trust
// roots, and nothing of the cloud folder may land there, whether the place exists yet or not.
TEST_F(LocalCloudTest, SyncingToLocalJudgesWhereTheLinksLead)
{
    write("photos/one.jpg", "1");
    // Fatal, because the cloud folder has to exist: without it the calls below would come back
    // without a localPath for another reason.
    ASSERT_TRUE(later("syncFolder", {{"folderPath", local.filePath("photos")}}).value("success").toBool());
    const QString roots = dorodaz::KProfile::filePath("trust/roots");
    ASSERT_TRUE(QDir().mkpath(roots + "/inner"));
    ASSERT_TRUE(QFile::link(roots + "/inner", local.filePath("hop")));
    // Read as text, hop/../new is just `new` in the local folder, which would be allowed. On disk
    // hop leads to trust/roots/inner, so its parent is trust/roots and the target trust/roots/new.
    // The last road has backslashes for separators and must be refused as well.
    for (const QString& road :
         {local.filePath("hop/../new"), local.filePath("hop/.."), local.filePath("hop\\..\\new")}) {
        SCOPED_TRACE(road.toStdString());
        const QJsonObject back = later("syncToLocal", {{"fileId", "sync/personal/photos"}, {"folderPath", road}});
        EXPECT_FALSE(back.value("data").toObject().contains("localPath"));
    }
    EXPECT_EQ(QDir(roots).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"inner"});
}

TEST_F(LocalCloudTest, CloudPathsStayInsideTheCloud)
{
    write("../secret", "s");
    QFile(cloud("doc.txt")).open(QIODevice::WriteOnly);
    EXPECT_EQ(page.await(page.call("CloudDoc.getCloudCachedFile", {"doc.txt"})).value, cloud("doc.txt"));
    // a/../../secret goes down one step and up two, so it ends above the cloud root although it
    // starts inside. The backslash form must not get through as an ordinary file name.
    for (const char* path : {"../secret", "a/../../secret", "..\\secret"})
        EXPECT_FALSE(page.await(page.call("CloudDoc.getCloudCachedFile", {path})).fulfilled) << path;
    EXPECT_FALSE(
        page.await(page.call("CloudDoc.syncFolder",
                             {QJsonObject{{"userId", "u"}, {"groupId", "g"}, {"depth", 1}, {"folderId", "../.."}}}))
            .fulfilled);
}

TEST_F(LocalCloudTest, CloudDocumentCallsAnswer)
{
    EXPECT_EQ(page.await(page.call("CloudDoc.getMyCloudDocumentsLocalPath")).value,
              (QJsonObject{{"path", dorodaz::KLocalCloudService::cloudRoot()}}));
    EXPECT_EQ(page.await(page.call("CloudDoc.getPersonalPrivateGroup")).value, R"({"groupid":"private-u-1"})");
    // The cloud folder `in` doesn't exist yet and is made by the upload. The f.txt written here is
    // also the source of the saveToCloudDir call below, which puts it under `saved`.
    EXPECT_TRUE(page.await(page.call("CloudDoc.uploadFile2CloudFolder",
                                     {QJsonObject{{"cloudPath", "in"}, {"files", QJsonArray{write("f.txt", "f")}}}}))
                    .fulfilled);
    EXPECT_TRUE(QFileInfo::exists(cloud("in/f.txt")));
    EXPECT_TRUE(page.await(page.call("CloudDoc.saveToCloudDir", {local.filePath("f.txt")})).fulfilled);
    EXPECT_TRUE(QFileInfo::exists(cloud("saved/f.txt")));
    const auto roaming = page.function();
    page.call("CloudDoc.addEventListener", {"clouddoc.roamingmode.changed", roaming});
    EXPECT_TRUE(page.await(page.call("CloudDoc.changeRoamingMode", {false})).fulfilled);
    EXPECT_EQ(page.call("CloudDoc.getRoamingMode"), ok("manual"));
    // Looked at without waiting: by the time the promise has settled and the new mode can be read
    // back, the page has heard of the change, and just once.
    EXPECT_EQ(page.calls(roaming), std::vector<QJsonArray>{{"manual"}});
}

TEST_F(LocalCloudTest, AnUnknownMethodOrASignedOutUserRepliesNotOk)
{
    KSarnIpcWrapper wrapper;
    std::vector<bool> replies;
    auto record = [&](bool ok, const QString&, const orv::sarn::SarnIpcResult&) { replies.push_back(ok); };
    // Even an unknown method gets a request id, so the request counts as sent; that it failed
    // shows in the reply's ok flag.
    EXPECT_FALSE(wrapper.sarnIpcCall(sarn::ipcArg("noSuchMethod"), record).isEmpty());
    wrapper.sarnIpcCall(sarn::ipcArg("getMyCloudDocumentsLocalPath"), record);
    // Both replies have to be in before the user is signed out below, or the second could be
    // answered for a signed-out user and turn false.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return replies.size() == 2; }));
    sdk.account.loggedIn = false;
    wrapper.sarnIpcCall(sarn::ipcArg("getMyCloudDocumentsLocalPath"), record);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return replies.size() == 3; }));
    EXPECT_EQ(replies, (std::vector<bool>{false, true, false}));
}
