// Network benchmarks, each a ratio to a peer measured in the same run:
//   - requests through the script core (httpRequest, answered to a page function) against the same
//     requests through a bare QNetworkAccessManager, with the same number in flight;
//   - a large download through the Network object against curl writing the same file.
// Memory and descriptors are read from /proc. Each bound prints one line
//     RATIO name measured bound description
//
//     bench_network [--requests N] [--download-mib N]      (bench_network --serve is its server)

#include "httpserver.h"

#include "dorodaz/account/localaccount.h"
#include "dorodaz/application.h"
#include "dorodaz/profile.h"
#include "dorodaz/script/scriptcore.h"
#include "framework/entry/factories.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <vector>

namespace {

constexpr int kInFlight = 16;
constexpr int kRounds = 5;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void ratio(const char* name, double measured, double bound, const char* description)
{
    std::printf("RATIO %s %.3f %.3f %s\n", name, measured, bound, description);
    std::fflush(stdout);
}

qint64 statusField(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return 0;
}

qint64 residentBytes() { return statusField("VmRSS:"); }
int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).count()) - 2; }

void spin(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A page on the script core that sends requests as a page would and counts the answers.
class BenchPage : private dorodaz::IPageTransport
{
public:
    BenchPage()
    {
        QMap<QString, JsApiObjFactory> factories;
        for (const FactoryEntry& entry : objectFactories())
            factories.insert(QLatin1String(entry.key), entry.factory);
        m_core.setFactories(factories);
        dorodaz::SetTBXJSCore(&m_core);
        m_browser = m_core.openPage({QStringLiteral("bench-view"), nullptr, {}, 1}, this);
        const QJsonObject bound = send({{"op", "bind"}, {"name", "Network"}});
        const QJsonObject object = bound.value("v").toObject();
        m_object = object.value("id").toInt();
        for (const QJsonValue& entry : object.value("m").toArray()) {
            const QJsonArray m = entry.toArray();
            m_members[m.at(0).toString()] = m.at(2).toInt();
        }
    }
    ~BenchPage()
    {
        m_core.closePage(m_browser);
        dorodaz::SetTBXJSCore(nullptr);
    }

    // Called once for each call of a page function, with its first argument.
    std::function<void(const QJsonValue&)> onCall;

    void call(const QString& member, const QJsonArray& args)
    {
        handle(send({{"op", "call"}, {"obj", m_object}, {"m", m_members.value(member)}, {"args", args}}));
    }

private:
    QJsonObject send(const QJsonObject& request)
    {
        return QJsonDocument::fromJson(m_core.handleMessage(m_browser, QJsonDocument(request).toJson())).object();
    }
    void post(const QByteArray& message) override { handle(QJsonDocument::fromJson(message).object()); }
    void handle(const QJsonObject& message)
    {
        for (const QJsonValue& item : message.value("q").toArray()) {
            const QJsonArray call = item.toArray();
            if (call.at(0) == QLatin1String("c") && onCall)
                onCall(call.at(2).toArray().at(0));
        }
    }

    dorodaz::KScriptCore m_core;
    std::int32_t m_browser = 0;
    int m_object = 0;
    QMap<QString, int> m_members;
};

// `count` requests, `kInFlight` at a time, each started by `send(next)` and ended through `done`.
qint64 timeWindowed(int count, const std::function<void(std::function<void()> done)>& send)
{
    QElapsedTimer timer;
    timer.start();
    int started = 0;
    int finished = 0;
    std::function<void()> next = [&] {
        if (started == count)
            return;
        ++started;
        send([&] {
            ++finished;
            next();
        });
    };
    for (int i = 0; i < kInFlight; ++i)
        next();
    spin([&] { return finished == count; });
    return timer.nsecsElapsed();
}

void benchRequests(const QString& base, int total)
{
    BenchPage page;
    QNetworkAccessManager bare;
    const QUrl url(base + QStringLiteral("/r"));
    const QJsonObject options{{"$", "o"}, {"v", QJsonObject{{"url", url.toString()}}}};
    const QJsonObject function{{"$", "f"}, {"id", 1}};

    // Every request is the same, so any answer may end any of the ones waiting.
    std::deque<std::function<void()>> waiting;
    page.onCall = [&](const QJsonValue&) {
        const std::function<void()> done = std::move(waiting.front());
        waiting.pop_front();
        done();
    };
    const auto library = [&](int count) {
        return timeWindowed(count, [&](std::function<void()> done) {
            waiting.push_back(std::move(done));
            page.call(QStringLiteral("httpRequest"), {options, function});
        });
    };
    const auto peer = [&](int count) {
        return timeWindowed(count, [&](std::function<void()> done) {
            QNetworkReply* reply = bare.get(QNetworkRequest(url));
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                reply->readAll();
                reply->deleteLater();
                done();
            });
        });
    };

    // Warm both up, then alternate rounds so that drift hits each the same.
    library(500);
    peer(500);
    const qint64 memoryBefore = residentBytes();
    const int descriptorsBefore = openDescriptors();
    std::vector<double> ratios;
    const int perRound = total / kRounds;
    for (int round = 0; round < kRounds; ++round) {
        const qint64 ours = library(perRound);
        const qint64 theirs = peer(perRound);
        ratios.push_back(double(ours) / double(theirs));
    }
    QCoreApplication::processEvents();
    const double grownMiB = double(residentBytes() - memoryBefore) / (1 << 20);
    ratio("network.requests", median(ratios), 1.2, "requests through the script core / bare QNetworkAccessManager");
    ratio("network.requests.memory", std::max(grownMiB, 0.0), 4.0, "MiB the process grew over the measured requests");
    ratio("network.requests.descriptors", std::max(openDescriptors() - descriptorsBefore, 0), 0.0,
          "descriptors left open after the measured requests");
}

void benchDownload(const QString& base, int mib)
{
    BenchPage page;
    QTemporaryDir dir;
    const QString url = base + QStringLiteral("/big?mib=") + QString::number(mib);
    const QJsonObject function{{"$", "f"}, {"id", 2}};

    const auto library = [&](const QString& path, qint64& peak) {
        QElapsedTimer timer;
        timer.start();
        bool ended = false;
        page.onCall = [&](const QJsonValue& event) {
            const QString step = event.toObject().value("v").toObject().value("downloadStep").toString();
            ended = ended || step == QLatin1String("download.end") || step == QLatin1String("download.error");
        };
        const QJsonObject options{{"$", "o"}, {"v", QJsonObject{{"url", url}, {"path", path}}}};
        page.call(QStringLiteral("download"), {options, function});
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
        sampler.start(5);
        spin([&] { return ended; });
        return timer.nsecsElapsed();
    };
    const auto curl = [&](const QString& path) {
        QElapsedTimer timer;
        timer.start();
        QProcess process;
        process.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), path, url});
        process.waitForFinished(-1);
        return timer.nsecsElapsed();
    };

    std::vector<double> ratios;
    qint64 extra = 0;
    for (int round = 0; round < 3; ++round) {
        const QString ours = dir.filePath(QStringLiteral("ours.bin"));
        const QString theirs = dir.filePath(QStringLiteral("curl.bin"));
        QFile::remove(ours);
        QFile::remove(theirs);
        const qint64 start = residentBytes();
        qint64 peak = start;
        const qint64 oursTime = library(ours, peak);
        extra = std::max(extra, peak - start);
        ratios.push_back(double(oursTime) / double(curl(theirs)));
    }
    ratio("network.download", median(ratios), 1.5, "a large download through Network.download / curl -o");
    ratio("network.download.memory", double(extra) / (1 << 20), 32.0, "MiB of memory the download added at its peak");
}

// The benchmarks' server, in a process of its own so that its buffers do not count as ours.
int serve()
{
    TestHttpServer server;
    server.route("/r", [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respond(socket, 200, "ok"); });
    server.route("/big", [](const SeenRequest& request, QTcpSocket* socket) {
        const qint64 total = QUrlQuery(QUrl(QString::fromLatin1(request.path)).query())
                                 .queryItemValue(QStringLiteral("mib"))
                                 .toLongLong()
                             << 20;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(total) + "\r\n\r\n");
        auto* left = new qint64(total);
        static const QByteArray chunk(1 << 20, 'b');
        const auto refill = [socket, left] {
            while (*left > 0 && socket->bytesToWrite() < 4 * chunk.size()) {
                const qint64 n = std::min<qint64>(*left, chunk.size());
                socket->write(chunk.constData(), n);
                *left -= n;
            }
        };
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, refill);
        QObject::connect(socket, &QObject::destroyed, [left] { delete left; });
        refill();
    });
    std::printf("%d\n", server.serverPort());
    std::fflush(stdout);
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--serve"))
        return serve();
    int requests = 10000;
    int mib = 512;
    for (int i = 0; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--requests"))
            requests = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--download-mib"))
            mib = args[i + 1].toInt();
    }

    QTemporaryDir profile;
    dorodaz::KProfile::open(profile.path());
    dorodaz::KLocalAccountSdk account;
    KCoreApplication::setAccountSDK(&account);

    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    server.waitForReadyRead(10000);
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(server.readLine().trimmed());

    if (requests > 0)
        benchRequests(base, requests);
    if (mib > 0)
        benchDownload(base, mib);

    KCoreApplication::setAccountSDK(nullptr);
    server.kill();
    server.waitForFinished();
    return 0;
}
