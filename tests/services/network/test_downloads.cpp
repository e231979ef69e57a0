/*
 * Drives the page's download calls against loopback servers and judges them by three things: the
 * steps the page's function hears, the files left in a temporary folder and the requests the
 * server saw. Most of the work runs in the event loop, so a test sets up its route, starts the
 * download and then spins waitFor until the wanted step or connection turns up. Steps of
 * successive downloads pile up in one list, so a test that runs several on one page remembers
 * where each began. The queueing and idle time-out tests near the end run tasks of the download
 * library directly, without a page.
 */
#include "httpserver.h"
#include "scriptpage.h"
#include "xferlane/vovirivuv.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

namespace {

// Writes a piece every few milliseconds, `count` pieces (endless when 0), then closes: the
// network layer tells progress at most every so often, so a slow body is needed to hear any.
void trickle(QTcpSocket* socket, int count)
{
    // The timer is the socket's child and the socket is also the context of the connection, so
    // when the client drops the connection and the socket is deleted, the writing ends with it.
    auto* timer = new QTimer(socket);
    QObject::connect(timer, &QTimer::timeout, socket, [socket, timer, count, sent = 0]() mutable {
        socket->write(QByteArray(1000, 't'));
        // The counter is raised before it is compared, so a count of 15 closes after the fifteenth
        // piece: 15000 bytes in about 300 ms.
        if (++sent == count) {
            // Stopped before the close, because disconnectFromHost still sends what is buffered
            // and another tick would write to a closing socket.
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    // 1000 bytes every 20 ms come to about 50000 bytes a second.
    timer->start(20);
}

// A file that can't be opened gives a marker text instead of an empty array, so a missing file
// can't pass for an empty one in a comparison.
QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<absent>");
}

// Returns nothing because ASSERT_TRUE leaves the function with a plain return. A failure here is
// recorded but doesn't stop the calling test. The bytes are on disk on return, since the file
// closes as it leaves scope.
void plant(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// What a download test needs in one place. The order of the fields matters: the function heard is
// made from page, so page has to be built before it.
struct DownloadPage
{
    ScriptPage page;
    TestHttpServer server;
    QTemporaryDir dir;
    ScriptPage::Function heard = page.function();

    // Gives back the immediate answer of the call, with the id and path under "data"; the outcome
    // comes later through heard.
    QJsonObject start(const QString& route, const QString& name)
    {
        return page
            .call("Network.download", {QJsonObject{{"url", server.url(route)}, {"path", dir.filePath(name)}}, heard})
            .toObject();
    }
    // Rebuilt from the recorded calls each time, in the order they were heard and across all
    // downloads started with heard.
    QStringList steps() const
    {
        QStringList out;
        for (const QJsonArray& call : page.calls(heard))
            out << call.at(0).toObject()["downloadStep"].toString();
        return out;
    }
    // Looks at the whole list, so after a first download has ended it stays true. A test that
    // starts a second one on the same page must look only at the steps from its own start on.
    bool ended() const
    {
        const QStringList s = steps();
        return s.contains("download.end") || s.contains("download.error");
    }
    // Takes the last recorded call without a check, so something must have been heard first.
    QJsonObject last() const { return page.calls(heard).back().at(0).toObject(); }
};

} // namespace

TEST(Downloads, AWholeDownloadReplacesTheFileAndReportsItsSteps)
{
    DownloadPage net;
    const QByteArray body(300000, 'd');
    net.server.route("/file",
                     [&](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, body); });
    // An older file under the same name shows that the finished download takes its place.
    plant(net.dir.filePath("got.bin"), "old");
    const QJsonObject answer = net.start("/file", "got.bin");
    ASSERT_TRUE(answer["success"].toBool()) << QJsonDocument(answer).toJson().toStdString();
    const QString id = answer["data"].toObject()["id"].toString();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(answer["data"].toObject()["path"], net.dir.filePath("got.bin"));
    // The start is heard within the call.
    ASSERT_EQ(net.steps(), QStringList{"download.start"});
    EXPECT_EQ(net.page.calls(net.heard).front().at(0),
              (QJsonObject{{"id", id}, {"downloadStep", "download.start"}, {"data", ""}}));

    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.ended(); }));
    EXPECT_EQ(net.last(), (QJsonObject{{"id", id}, {"downloadStep", "download.end"}, {"data", ""}}));
    const QStringList steps = net.steps();
    EXPECT_GE(steps.count("download.progress"), 1);
    // The end is the last step, so the one before it, at size - 2, is the final progress: 300000
    // of 300000 bytes, written as "1".
    EXPECT_EQ(net.page.calls(net.heard)[steps.size() - 2].at(0).toObject()["data"], "1");
    EXPECT_EQ(contents(net.dir.filePath("got.bin")), body);
    EXPECT_EQ(net.server.seen().back().headers.value("cache-control"), "max-age=900");
    EXPECT_TRUE(net.server.seen().back().headers.value("user-agent").startsWith("Mozilla/5.0"));
    // A finished download is gone: it can no longer be cancelled.
    EXPECT_EQ(net.page.call("Network.cancelDownload", {QJsonObject{{"id", id}}}),
              failed(3, "failed to cancel download task"));
}

TEST(Downloads, AnswersWithThePathAsItWillBeWritten)
{
    DownloadPage net;
    // Set before the call, because the path is expanded while the call runs and comes back in its
    // answer. The variable belongs to the whole process.
    qputenv("DZ_DOWNLOADS", net.dir.path().toLocal8Bit());
    net.server.route("/file",
                     [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, "x"); });
    const QJsonObject answer =
        net.page
            .call(
                "Network.download",
                {QJsonObject{{"url", net.server.url("/file")}, {"path", "%DZ_DOWNLOADS%\\sub/../got.txt"}}, net.heard})
            .toObject();
    // The variable gives the folder, the backslash counts as a separator and "sub/.." cancels out,
    // which leaves got.txt directly in the folder. The folder sub doesn't exist and needn't.
    EXPECT_EQ(answer["data"].toObject()["path"], net.dir.filePath("got.txt"));
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.ended(); }));
    EXPECT_EQ(contents(net.dir.filePath("got.txt")), "x");
}

TEST(Downloads, ACancelledDownloadKeepsWhatWasThere)
{
    DownloadPage net;
    QPointer<QTcpSocket> held;
    // The headers promise 100000 bytes, which at 1000 every 20 ms take about two seconds, so a
    // cancel sent after the first progress falls in the middle of the body.
    net.server.route("/slow", [&](const SeenRequest&, QTcpSocket* socket) {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        trickle(socket, 0);
        held = socket;
    });
    plant(net.dir.filePath("keep.bin"), "old");
    // The id comes back as text; the cancel below sends it as a number.
    const QString id = net.start("/slow", "keep.bin")["data"].toObject()["id"].toString();
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.steps().contains("download.progress"); }, 2000))
        << net.steps().join(',').toStdString();
    // The id may come as text or as a number.
    EXPECT_EQ(net.page.call("Network.cancelDownload", {QJsonObject{{"id", id.toDouble()}}}), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.ended(); }));
    EXPECT_EQ(net.last()["downloadStep"], "download.error");
    EXPECT_TRUE(net.last()["data"].toString().endsWith(",errorCode:5")) << net.last()["data"].toString().toStdString();
    EXPECT_EQ(contents(net.dir.filePath("keep.bin")), "old");
    // With keep.bin as the only file, the bytes already received have left no temporary file
    // beside it.
    EXPECT_EQ(QDir(net.dir.path()).entryList(QDir::Files), QStringList{"keep.bin"});
}

TEST(Downloads, ADownloadCutShortLeavesNoPartialFile)
{
    DownloadPage net;
    net.server.route("/short", [](const SeenRequest&, QTcpSocket* socket) {
        // Half of the promised 100 bytes, then the close: the transfer has to notice that the
        // length wasn't reached and not take the close for the end of the body.
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(50, 's'));
        socket->disconnectFromHost();
    });
    net.server.route("/missing",
                     [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 404, "no"); });
    plant(net.dir.filePath("short.bin"), "old");
    for (const char* route : {"/short", "/missing"}) {
        // The second route runs on the same page, where the first one's error is already in the
        // list. Only steps from this index on belong to the current download.
        const int before = int(net.steps().size());
        net.start(route, "short.bin");
        ASSERT_TRUE(ScriptPage::waitFor([&] { return net.steps().mid(before).contains("download.error"); })) << route;
        EXPECT_EQ(contents(net.dir.filePath("short.bin")), "old") << route;
        EXPECT_EQ(QDir(net.dir.path()).entryList(QDir::Files), QStringList{"short.bin"}) << route;
    }
    // The last event is that of "/missing", the second route, so the code checked below is the one
    // for the 404 answer.
    EXPECT_TRUE(net.last()["data"].toString().startsWith("errorMsg:")) << net.last()["data"].toString().toStdString();
    EXPECT_TRUE(net.last()["data"].toString().endsWith(",errorCode:203"));
}

TEST(Downloads, AFileThatCannotBeWrittenFailsAfterTheStart)
{
    DownloadPage net;
    // The folder in this path doesn't exist, so the target can't be created.
    net.start("/file", "missing-folder/got.bin");
    // The failure is heard after the call, never within it.
    EXPECT_EQ(net.steps(), QStringList{"download.start"});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.ended(); }));
    EXPECT_EQ(net.last()["downloadStep"], "download.error");
    EXPECT_TRUE(net.last()["data"].toString().endsWith(",errorCode:1001"))
        << net.last()["data"].toString().toStdString();
    // The file is tried before the network: no request goes out for a download that has nowhere to
    // go.
    EXPECT_TRUE(net.server.seen().empty());
}

TEST(Downloads, ProgressWithoutATotalIsZero)
{
    DownloadPage net;
    // Without a length, the close of the connection marks the end of the body. Fifteen pieces over
    // about 300 ms leave time for progress to be told before that.
    net.server.route("/open", [](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respondOpenEnded(socket, 200);
        trickle(socket, 15);
    });
    net.start("/open", "open.bin");
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.ended(); }));
    EXPECT_EQ(net.last()["downloadStep"], "download.end");
    // Only the last progress, at the end, knows the total.
    QStringList ratios;
    for (const QJsonArray& call : net.page.calls(net.heard)) {
        const QJsonObject event = call.at(0).toObject();
        if (event["downloadStep"] == "download.progress")
            ratios << event["data"].toString();
    }
    // At least one progress from before the end is needed besides the last, or the check for zeros
    // would have nothing to look at.
    ASSERT_GE(ratios.size(), 2) << ratios.join(',').toStdString();
    EXPECT_EQ(ratios.last(), "1");
    ratios.removeLast();
    EXPECT_EQ(ratios.removeDuplicates(), ratios.size() - 1);
    EXPECT_EQ(ratios, QStringList{"0"});
    // 15 pieces of 1000 bytes, so the part that came before the close is complete.
    EXPECT_EQ(contents(net.dir.filePath("open.bin")), QByteArray(15000, 't'));
}

TEST(Downloads, IllegalPathsAndIdsAreRefused)
{
    DownloadPage net;
    const QString url = net.server.url("/file");
    const QJsonValue none = js::undefined();
    // The paths ending in "/." or "/.." look harmless by their last part but change when cleaned:
    // "evil.sh/." becomes evil.sh and "x.txt/.." becomes the folder itself. The check therefore
    // has to judge the path that would really be written.
    for (const QJsonValue& path :
         {none, QJsonValue(""), QJsonValue(net.dir.path() + "/"), QJsonValue(net.dir.filePath("a?.txt")),
          QJsonValue(net.dir.filePath("a*.txt")), QJsonValue("relative.txt"), QJsonValue(net.dir.filePath("run.sh")),
          QJsonValue("/etc/passwd2"), QJsonValue(net.dir.path()), QJsonValue(net.dir.path() + "/."),
          QJsonValue(net.dir.filePath("evil.sh/.")), QJsonValue(net.dir.filePath("evil.desktop/.")),
          QJsonValue(net.dir.filePath("x.txt/.."))}) {
        QJsonObject options{{"url", url}};
        // For the undefined case the key is left out altogether. A missing path is answered as an
        // illegal one, whereas a missing url, further down, counts as a missing parameter.
        if (!js::isUndefined(path))
            options["path"] = path;
        EXPECT_EQ(net.page.call("Network.download", {options, net.heard}), failed(1, "illegal path"))
            << path.toString().toStdString();
    }
    EXPECT_EQ(net.page.call("Network.download", {QJsonObject{{"path", net.dir.filePath("a")}}, net.heard}),
              failed(1, "missing required parameters."));
    // A refusal is told by the call's answer alone; the function hears no start and no error.
    EXPECT_TRUE(net.page.calls(net.heard).empty());
    // Text that isn't a number, a number no running download has and a negative one get the same
    // answer.
    for (const QJsonValue& id : {QJsonValue("12ab"), QJsonValue("999999"), QJsonValue(-1)})
        EXPECT_EQ(net.page.call("Network.cancelDownload", {QJsonObject{{"id", id}}}),
                  failed(3, "failed to cancel download task"));
    EXPECT_EQ(net.page.call("Network.cancelDownload", {QJsonObject{}}), failed(1, "missing required parameters."));
}

TEST(Downloads, AnUntrustedCertificateIsRefusedAndTheFileKept)
{
    DownloadPage net;
    TestHttpServer tls(QStringLiteral(DZ_TEST_DATA "/untrusted.pem"), QStringLiteral(DZ_TEST_DATA "/untrusted.key"));
    tls.route("/secret", [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, "no"); });
    plant(net.dir.filePath("kept.txt"), "old");
    net.page.call("Network.download",
                  {QJsonObject{{"url", tls.url("/secret")}, {"path", net.dir.filePath("kept.txt")}}, net.heard});
    ASSERT_TRUE(ScriptPage::waitFor([&] { return net.ended(); }));
    EXPECT_EQ(net.last()["downloadStep"], "download.error");
    EXPECT_TRUE(net.last()["data"].toString().endsWith(",errorCode:6")) << net.last()["data"].toString().toStdString();
    EXPECT_EQ(contents(net.dir.filePath("kept.txt")), "old");
    // The handshake fails before the request is written, so the server learns neither the path nor
    // the headers.
    EXPECT_TRUE(tls.seen().empty());
}

TEST(Downloads, RedirectsAreFollowedButNeverFromHttpsToHttp)
{
    // The default configuration is used by TLS connections made later, so the certificate has to
    // be added before the first download starts.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QStringLiteral(DZ_TEST_DATA "/untrusted.pem"));
    QSslConfiguration::setDefaultConfiguration(config);
    DownloadPage net;
    TestHttpServer tls(QStringLiteral(DZ_TEST_DATA "/untrusted.pem"), QStringLiteral(DZ_TEST_DATA "/untrusted.key"));
    tls.route("/safe", [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, "secure"); });
    // The target lies on the plain server of the same page, whose list of seen requests then shows
    // whether the redirect was followed.
    tls.route("/down", [&](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respond(socket, 302, "", "Location: " + net.server.url("/plain").toUtf8() + "\r\n");
    });
    // Runs one download to its end and gives its last step. If the wait runs out, the last step is
    // something other than an end or an error, and the comparison in the caller fails.
    const auto fetch = [&](const QString& url, const QString& name) {
        const int before = int(net.steps().size());
        net.page.call("Network.download", {QJsonObject{{"url", url}, {"path", net.dir.filePath(name)}}, net.heard});
        ScriptPage::waitFor([&] {
            const QStringList s = net.steps().mid(before);
            return s.contains("download.end") || s.contains("download.error");
        });
        return net.last()["downloadStep"].toString();
    };
    tls.route("/hop", [&](const SeenRequest&, QTcpSocket* socket) {
        TestHttpServer::respond(socket, 302, "", "Location: " + tls.url("/safe").toUtf8() + "\r\n");
    });
    EXPECT_EQ(fetch(tls.url("/hop"), "safe.txt"), "download.end");
    EXPECT_EQ(contents(net.dir.filePath("safe.txt")), "secure");
    EXPECT_EQ(fetch(tls.url("/down"), "down.txt"), "download.error");
    EXPECT_FALSE(QFile::exists(net.dir.filePath("down.txt")));
    // The refusal comes before any contact with the target: the plain server was not even asked.
    EXPECT_TRUE(net.server.seen().empty());
}

TEST(Downloads, SixRunAtOnceAndCancellingThemStartsTheNext)
{
    // A host of its own for each, so that nothing below the downloads bounds them by host; none
    // is ever answered.
    DownloadPage net;
    std::vector<std::unique_ptr<QTcpServer>> hosts;
    int connected = 0;
    bool cancelled = false;
    // Filled in when the seventh host gets its connection, with the value of cancelled at that
    // moment. It stays false if the seventh connected too early.
    bool seventhWaited = false;
    QStringList ids;
    for (int i = 0; i < 7; ++i) {
        auto& host = hosts.emplace_back(std::make_unique<QTcpServer>());
        const QHostAddress address(QStringLiteral("127.0.0.%1").arg(i + 1));
        ASSERT_TRUE(host->listen(address)) << host->errorString().toStdString();
        // The index is captured by value, since the connections arrive after the loop has ended.
        QObject::connect(host.get(), &QTcpServer::newConnection, [&, i] {
            ++connected;
            if (i == 6)
                seventhWaited = cancelled;
        });
        const QString url = QStringLiteral("http://%1:%2/hold").arg(address.toString()).arg(host->serverPort());
        ids << net.page
                   .call("Network.download",
                         {QJsonObject{{"url", url}, {"path", net.dir.filePath(QStringLiteral("held-%1.bin").arg(i))}},
                          net.heard})
                   .toObject()["data"]
                   .toObject()["id"]
                   .toString();
    }
    ASSERT_TRUE(ScriptPage::waitFor([&] { return connected >= 6; }));
    // The wait is content with six or more, so the exact count is checked separately.
    EXPECT_EQ(connected, 6) << "six downloads run at once, the seventh waits";
    cancelled = true;
    // Downloads are started in the order they were asked for, so the first six ids are the running
    // ones and the seventh is left to take a free place.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(net.page.call("Network.cancelDownload", {QJsonObject{{"id", ids[i]}}}), ok());
    EXPECT_TRUE(ScriptPage::waitFor([&] { return connected == 7; })) << "the seventh starts";
    EXPECT_TRUE(seventhWaited) << "the seventh starts only once the running ones are cancelled";
}

namespace {

// A host on its own loopback address that never answers, counting the connections it holds.
struct SilentHost
{
    // The handlers keep a pointer to this object, so it must not move while it is in use; a vector
    // has to hold it through a pointer.
    explicit SilentHost(int n) : address(QStringLiteral("127.0.1.%1").arg(n))
    {
        EXPECT_TRUE(server.listen(address)) << server.errorString().toStdString();
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            // Takes whatever is pending, because one signal may stand for several connections.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++held;
                QObject::connect(socket, &QTcpSocket::disconnected, [this] { --held; });
            }
        });
    }
    // The port is chosen by the system when listening starts, so the address is complete only
    // after construction.
    QString url() const { return QStringLiteral("http://%1:%2/hold").arg(address.toString()).arg(server.serverPort()); }

    QHostAddress address;
    QTcpServer server;
    int held = 0;
};

// A task of the download library run directly, with what it ended with.
struct Task
{
    // Starts the transfer on construction. The error handler points at this object, so it must not
    // move either.
    Task(const QString& url, const QString& path, qint64 group, int idleTimeout = 60000)
    {
        VOvirivuvParams params;
        params.setUrl(url).setSavePath(path).setGroup(group).setIdleTimeout(idleTimeout);
        task.attach(VOvirivuvMgr::defaultInstance()->createTask(params), nullptr);
        // Connected before run, so that an error raised while the task starts is caught as well.
        QObject::connect(&task, &VOvirivuvTask::onError,
                         [this](quint64, const VOvirivuvErrorInfo& info) { error = info; });
        task.run();
    }
    VOvirivuvTask task;
    // Empty until an error is heard; a task that succeeds or still runs leaves it so.
    std::optional<VOvirivuvErrorInfo> error;
};

} // namespace

TEST(Downloads, ATransferThatHearsNothingTimesOutWithAnError)
{
    SilentHost host(1);
    QTemporaryDir dir;
    // An idle limit of 200 in place of the default 60000, so this task gives up on the silent host
    // while the test waits.
    Task task(host.url(), dir.filePath("silent.bin"), 1, 200);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return task.error.has_value(); }));
    EXPECT_EQ(task.error->code, VOvirivuvErrorInfo::TimedOut) << task.error->message.toStdString();
    EXPECT_TRUE(ScriptPage::waitFor([&] { return host.held == 0; })) << "its connection closes";
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("silent.bin")));
}

TEST(Downloads, OneGroupsTurnsHoldUpNoOtherGroup)
{
    // The folder is declared first and so goes last, after the tasks that write to it and their
    // hosts.
    QTemporaryDir dir;
    std::vector<std::unique_ptr<SilentHost>> hosts;
    std::vector<std::unique_ptr<Task>> tasks;
    for (int i = 0; i < 7; ++i) {
        hosts.push_back(std::make_unique<SilentHost>(10 + i));
        tasks.push_back(std::make_unique<Task>(hosts[i]->url(), dir.filePath(QString::number(i)), 1));
    }
    // Counts hosts that hold a connection, not the connections, and waits for exactly six of the
    // seven.
    ASSERT_TRUE(ScriptPage::waitFor(
        [&] { return std::count_if(hosts.begin(), hosts.end(), [](const auto& h) { return h->held; }) == 6; }));
    SilentHost other(20);
    Task another(other.url(), dir.filePath("other"), 2);
    EXPECT_TRUE(ScriptPage::waitFor([&] { return other.held == 1; })) << "another group's transfer starts at once";
    // Checked after the other group's transfer has connected, so the seventh had the same chance
    // to start and is held back by its group alone.
    EXPECT_EQ(hosts[6]->held, 0) << "the group's seventh still waits";
}

TEST(Downloads, APageThatClosesGivesUpItsDownloads)
{
    DownloadPage net;
    SilentHost host(30);
    EXPECT_EQ(net.page
                  .call("Network.download",
                        {QJsonObject{{"url", host.url()}, {"path", net.dir.filePath("held.bin")}}, net.heard})
                  .toObject()["success"],
              true);
    // The page is closed only once the connection stands; before that, a count of 0 would say
    // nothing about the closing.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return host.held == 1; }));
    net.page.close();
    EXPECT_TRUE(ScriptPage::waitFor([&] { return host.held == 0; })) << "its connection closes";
    EXPECT_EQ(net.steps(), QStringList{"download.start"}) << "and nothing more is heard";
}
