#include "fakecloudproxy.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include <optional>

namespace {

using orv::sarn::SarnIpcResult;

class UploadTaskTest : public ::testing::Test
{
protected:
    QJsonValue task(const QJsonObject& options = {{"filePath", "/home/u/a.txt"}, {"businessSource", "page"}})
    {
        const QJsonObject answer = page.call("CloudDoc.createUploadFileTask", {options}).toObject();
        EXPECT_TRUE(answer.value("success").toBool()) << QJsonDocument(answer).toJson().toStdString();
        return answer.value("data");
    }
    // The task's listeners for the three events, one function each.
    std::array<ScriptPage::Function, 3> listen(const QJsonValue& t)
    {
        std::array<ScriptPage::Function, 3> heard{page.function(), page.function(), page.function()};
        const char* names[] = {"cloud.upload.started", "cloud.upload.progressChanged", "cloud.upload.finished"};
        for (int i = 0; i < 3; ++i)
            page.callOn(t, "addEventListener", {names[i], heard[i]});
        return heard;
    }
    // The calls of one operation, in order.
    std::vector<FakeCloudProxy::Call> sent(const QString& operation) const
    {
        std::vector<FakeCloudProxy::Call> out;
        for (const auto& c : proxy.calls)
            if (FakeCloudProxy::operation(c) == operation)
                out.push_back(c);
        return out;
    }
    bool waitForSent(const QString& operation, std::size_t count)
    {
        return ScriptPage::waitFor([&] { return sent(operation).size() >= count; });
    }
    QJsonObject lastHeard(const ScriptPage::Function& f) const { return page.calls(f).back().at(0).toObject(); }

    FakeCloudProxy proxy;
    ScriptPage page;
};

} // namespace

TEST_F(UploadTaskTest, OptionsAreChecked)
{
    struct Case
    {
        QJsonValue options;
        QJsonObject answer;
    };
    const Case cases[] = {
        {QJsonObject{{"filePath", "/a"}}, failed(1, "missing required parameters.")},
        {QJsonObject{{"businessSource", "b"}}, failed(1, "missing required parameters.")},
        {QJsonObject{{"filePath", 1}, {"businessSource", "b"}}, failed(1, "wrong parameters.")},
        {QJsonObject{{"filePath", "/a"}, {"businessSource", "b"}, {"cloudDir", QJsonArray{"x", 2}}},
         failed(1, "wrong parameters.")},
        {"text", failed(1, "missing required parameters.")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(page.call("CloudDoc.createUploadFileTask", {c.options}), c.answer);
    EXPECT_EQ(page.members(task()), (QStringList{"start", "cancel", "restart", "addEventListener",
                                                 "removeEventListener", "dispatchEvent", "getAllEventInfo"}));
}

TEST_F(UploadTaskTest, TheUploadRequestCarriesTheOptions)
{
    struct Case
    {
        QJsonObject options;
        QVariantMap args;
    };
    const Case cases[] = {
        {{{"filePath", "/a.txt"}, {"businessSource", "page"}},
         {{"userId", "u-1"},
          {"callFrom", "KUploadFileTask"},
          {"cloudDir", ""},
          {"filePath", "/a.txt"},
          {"businessSource", "page"},
          {"autoRename", "false"}}},
        {{{"filePath", "/b"}, {"businessSource", ""}, {"cloudDir", QJsonArray{"team", "2026"}}, {"autoRename", true}},
         {{"userId", "u-1"},
          {"callFrom", "KUploadFileTask"},
          {"cloudDir", "team|2026"},
          {"filePath", "/b"},
          {"businessSource", ""},
          {"autoRename", "true"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(page.callOn(task(c.options), "start"), ok());
        EXPECT_EQ(proxy.last().method, "sarnIpcCall");
        EXPECT_EQ(proxy.last().slot, "onResponse");
        EXPECT_EQ(FakeCloudProxy::operation(proxy.last()), "uploadFileToCloud");
        EXPECT_EQ(FakeCloudProxy::args(proxy.last()), c.args);
    }
}

TEST_F(UploadTaskTest, ATransferIsFollowedUntilItEnds)
{
    const QJsonValue t = task();
    // Named references rather than a structured binding, which lambdas can capture on every compiler.
    const auto listeners = listen(t);
    [[maybe_unused]] const ScriptPage::Function &started = listeners[0], &progress = listeners[1],
                                                &finished = listeners[2];
    page.callOn(t, "start");
    proxy.replySarn(proxy.last(), true, {0, {{"fileName", "a.txt"}}, "t-7"});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(started).empty(); }));
    EXPECT_EQ(lastHeard(started), (QJsonObject{{"fileName", "a.txt"}, {"taskId", "t-7"}}));

    for (const char* status : {"3", "5 uploading", "x", "3"}) {
        ASSERT_TRUE(waitForSent("getTaskState", sent("getTaskState").size() + 1));
        EXPECT_EQ(FakeCloudProxy::args(proxy.last()), (QVariantMap{{"userId", "u-1"}, {"taskId", "t-7"}}));
        const std::size_t heard = page.calls(progress).size();
        proxy.replySarn(proxy.last(), true, {0, {{"status", status}, {"progress", "40"}}, ""});
        ASSERT_TRUE(ScriptPage::waitFor([&] { return page.calls(progress).size() == heard + 1; }));
    }
    EXPECT_TRUE(page.calls(finished).empty());
    ASSERT_TRUE(waitForSent("getTaskState", 5));
    proxy.replySarn(proxy.last(), true, {0, {{"status", " 1"}}, ""});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(finished).empty(); }));
    EXPECT_EQ(lastHeard(finished), (QJsonObject{{"status", " 1"}, {"taskId", "t-7"}}));
    EXPECT_EQ(page.calls(progress).size(), 5u);
    // The polling has stopped.
    EXPECT_FALSE(ScriptPage::waitFor([&] { return sent("getTaskState").size() > 5; }, 2500));
}

TEST_F(UploadTaskTest, EndStatusesAndFailedQueriesFinishOnce)
{
    struct Case
    {
        bool ok;
        SarnIpcResult reply;
        bool finishes;
    };
    const Case cases[] = {
        {true, {0, {{"status", "2"}}, ""}, true},  {true, {0, {{"status", "6"}}, ""}, true},
        {true, {0, {{"status", "7"}}, ""}, false}, {false, {0, {{"status", "3"}}, ""}, true},
        {true, {4, {{"status", "3"}}, ""}, true},  {true, {0, {}, ""}, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QJsonValue t = task();
        const auto heard = listen(t);
        page.callOn(t, "start");
        const QString id = QString::number(++n);
        proxy.replySarn(proxy.last(), true, {0, {}, id.toStdString()});
        // A task that goes on polling is still there: this task's own query is the one to answer.
        std::optional<FakeCloudProxy::Call> poll;
        ASSERT_TRUE(ScriptPage::waitFor([&] {
            for (const auto& q : sent("getTaskState"))
                if (FakeCloudProxy::args(q).value("taskId") == id)
                    poll = q;
            return poll.has_value();
        }));
        proxy.replySarn(*poll, c.ok, c.reply);
        QCoreApplication::processEvents();
        ScriptPage::waitFor([&] { return !page.calls(heard[2]).empty(); }, 300);
        EXPECT_EQ(page.calls(heard[2]).size(), c.finishes ? 1u : 0u);
        page.callOn(t, "removeEventListener", {"cloud.upload.finished", heard[2]});
    }
}

TEST_F(UploadTaskTest, TwoQueriesInFlightFinishOnce)
{
    const QJsonValue t = task();
    const auto heard = listen(t);
    page.callOn(t, "start");
    proxy.replySarn(proxy.last(), true, {0, {}, "7"});
    // Slow answers: a second query goes out before the first one is answered.
    ASSERT_TRUE(waitForSent("getTaskState", 2));
    const auto polls = sent("getTaskState");
    proxy.replySarn(polls[0], true, {0, {{"status", "2"}}, ""});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(heard[2]).empty(); }));
    EXPECT_EQ(lastHeard(heard[2])["status"], "2");
    // The later one, failed, comes after the end: nothing follows it.
    proxy.replySarn(polls[1], false, {4, {{"status", "6"}}, ""});
    QCoreApplication::processEvents();
    EXPECT_FALSE(ScriptPage::waitFor([&] { return page.calls(heard[2]).size() > 1; }, 300));
    EXPECT_EQ(page.calls(heard[1]).size(), 1u);
}

TEST_F(UploadTaskTest, ARefusedUploadFinishesWithItsErrorCode)
{
    struct Case
    {
        bool ok;
        SarnIpcResult reply;
        QJsonObject payload;
    };
    const Case cases[] = {
        {true, {0, {}, ""}, {{"status", "2"}, {"uploadErrorCode", "1"}, {"taskId", ""}}},
        {true,
         {1, {{"pathcheck_err", "-1"}}, "t"},
         {{"pathcheck_err", "-1"}, {"status", "2"}, {"uploadErrorCode", "28"}, {"taskId", ""}, {"msg", "t"}}},
        {false,
         {0, {{"pathcheck_err", "-10"}}, ""},
         {{"pathcheck_err", "-10"}, {"status", "2"}, {"uploadErrorCode", "1"}, {"taskId", ""}}},
        {true, {1, {{"uploadErrorCode", "9"}}, ""}, {{"status", "2"}, {"uploadErrorCode", "9"}, {"taskId", ""}}},
    };
    for (const Case& c : cases) {
        const QJsonValue t = task();
        const auto heard = listen(t);
        page.callOn(t, "start");
        proxy.replySarn(proxy.last(), c.ok, c.reply);
        ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(heard[2]).empty(); }));
        EXPECT_EQ(lastHeard(heard[2]), c.payload);
        EXPECT_TRUE(page.calls(heard[0]).empty());
    }
    // A refused upload polls nothing.
    EXPECT_FALSE(ScriptPage::waitFor([&] { return !sent("getTaskState").empty(); }, 1500));
}

TEST_F(UploadTaskTest, RestartLeavesTheOldTransfersRepliesBehind)
{
    const QJsonValue t = task();
    // Named references rather than a structured binding, which lambdas can capture on every compiler.
    const auto listeners = listen(t);
    [[maybe_unused]] const ScriptPage::Function &started = listeners[0], &progress = listeners[1],
                                                &finished = listeners[2];
    page.callOn(t, "start");
    proxy.replySarn(proxy.last(), true, {0, {}, "old"});
    ASSERT_TRUE(waitForSent("getTaskState", 1));
    const auto oldPoll = proxy.last();

    EXPECT_EQ(page.callOn(t, "restart"), ok());
    const auto cancels = sent("cancelTransferTask");
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(FakeCloudProxy::args(cancels[0]), (QVariantMap{{"taskId", "old"}}));
    const auto newUpload = proxy.last();
    EXPECT_EQ(FakeCloudProxy::operation(newUpload), "uploadFileToCloud");

    // The old transfer's end arrives after the new request went out: it is nobody's now.
    proxy.replySarn(oldPoll, true, {0, {{"status", "6"}}, ""});
    proxy.replySarn(newUpload, true, {0, {}, "new"});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return page.calls(started).size() == 2; }));
    EXPECT_TRUE(page.calls(finished).empty());
    EXPECT_TRUE(page.calls(progress).empty());
    ASSERT_TRUE(waitForSent("getTaskState", 2));
    EXPECT_EQ(FakeCloudProxy::args(proxy.last()).value("taskId"), "new");
    proxy.replySarn(proxy.last(), true, {0, {{"status", "1"}}, ""});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(finished).empty(); }));
    EXPECT_EQ(lastHeard(finished).value("taskId"), "new");
}

TEST_F(UploadTaskTest, ARestartThatSendsNothingKeepsFollowingTheTransfer)
{
    const QJsonValue t = task();
    // Named references rather than a structured binding, which lambdas can capture on every compiler.
    const auto listeners = listen(t);
    [[maybe_unused]] const ScriptPage::Function &started = listeners[0], &progress = listeners[1],
                                                &finished = listeners[2];
    page.callOn(t, "start");
    proxy.replySarn(proxy.last(), true, {0, {}, "t-1"});
    ASSERT_TRUE(waitForSent("getTaskState", 1));
    const auto firstPoll = proxy.last();

    proxy.giveIds = false;
    EXPECT_EQ(page.callOn(t, "restart"), failed(3, "task restart failed."));
    proxy.giveIds = true;
    // The query sent before the failed restart still belongs to the transfer, and so do later ones.
    proxy.replySarn(firstPoll, true, {0, {{"status", "3"}}, ""});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return page.calls(progress).size() == 1; }));
    ASSERT_TRUE(waitForSent("getTaskState", 2));
    EXPECT_EQ(FakeCloudProxy::args(proxy.last()).value("taskId"), "t-1");
    proxy.replySarn(proxy.last(), true, {0, {{"status", "1"}}, ""});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(finished).empty(); }));
    EXPECT_EQ(lastHeard(finished).value("taskId"), "t-1");
}

TEST_F(UploadTaskTest, MembersFailWhenNothingIsSent)
{
    const QJsonValue t = task();
    EXPECT_EQ(page.callOn(t, "cancel"), failed(3, "task cancel failed."));
    proxy.giveIds = false;
    EXPECT_EQ(page.callOn(t, "start"), failed(3, "task start failed."));
    EXPECT_EQ(page.callOn(t, "restart"), failed(3, "task restart failed."));
    KCoreApplication::setCloudSvrProxy(nullptr);
    const auto heard = listen(t);
    EXPECT_EQ(page.callOn(t, "start"), failed(3, "task start failed."));
    QCoreApplication::processEvents();
    for (const auto& f : heard)
        EXPECT_TRUE(page.calls(f).empty());
}

TEST_F(UploadTaskTest, EachTaskIsHeardOnlyByItsOwnListeners)
{
    const QJsonValue first = task(), second = task();
    const auto heardFirst = listen(first), heardSecond = listen(second);
    page.callOn(first, "start");
    proxy.replySarn(proxy.last(), true, {0, {}, "t-1"});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(heardFirst[0]).empty(); }));
    EXPECT_TRUE(page.calls(heardSecond[0]).empty());
}

TEST_F(UploadTaskTest, ATaskReleasedInsideItsOwnEventIsSafe)
{
    const QJsonValue t = task();
    const int id = t.toObject().value("id").toInt();
    ScriptPage::Function finished;
    finished = page.function([&](const QJsonArray&) {
        page.callOn(t, "removeEventListener", {"cloud.upload.finished", finished});
        page.send(QJsonDocument(QJsonObject{{"op", "release"}, {"ids", QJsonArray{id}}}).toJson());
    });
    page.callOn(t, "addEventListener", {"cloud.upload.finished", finished});
    page.callOn(t, "start");
    const auto upload = proxy.last();
    proxy.replySarn(upload, true, {0, {}, ""}); // refused: finishes at once
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(finished).empty(); }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(upload.receiver); // the task and its requests went with the object
}
