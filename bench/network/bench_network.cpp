// Network against its peers, in one run:
//   - requests through the script core (httpRequest, answered to a page function) against the same
//     requests made bare on the library's own QNetworkAccessManager, as many in flight, against a
//     loopback server, in rounds that alternate which goes first; with the memory and descriptors
//     the process kept over them;
//   - a large download through Network.download against curl writing the same file, with the
//     memory the download added.
//
//     bench_network [--benchmark_...]   (DZ_BENCH_REQUESTS, default 20000; DZ_BENCH_MIB, default 512;
//                                        DZ_BENCH_SIDE, library or peer: that side of the requests alone)
//     bench_network --serve             the server, in a process of its own

#include "benchpage.h"
#include "httpserver.h"
#include "procstatus.h"
#include "ratio.h"

#include "dorodaz/account/localaccount.h"
#include "dorodaz/application.h"
#include "dorodaz/profile.h"
#include "dorodaz/script/request.h"
#include "dorodaz/script/scriptcore.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kInFlight = 16;
// The bounds the library is held to.
constexpr double kRequestBound = 1.05; // time of requests through the script core against a bare manager
constexpr double kDownloadBound = 1.2; // time of a large download against curl
constexpr double kExtraMiBBound = 32;  // memory a large download may add
constexpr double kLevelBound = 1.05;   // resident memory after the requests against before
// Connections each access manager may keep open to one server between requests.
constexpr int kPooledConnections = 6;

// What the benchmarks measured, printed at the end as RATIO lines.
struct Results
{
    int requests = 0;
    int requestRounds = 0;
    double requestRatio = 0;
    double lowerQuarter = 0; // the middle half of the rounds' ratios
    double upperQuarter = 0;
    double memoryLevel = 0;
    double descriptorLevel = 0;
    double descriptorBound = 0;
    qint64 mib = 0;
    double downloadRatio = 0;
    double extraMiB = 0;
} g_results;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The threads of this process, by id, with their names.
std::map<pid_t, QByteArray> threads()
{
    std::map<pid_t, QByteArray> out;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& id : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile name(tasks.filePath(id + QStringLiteral("/comm")));
        if (name.open(QIODevice::ReadOnly))
            out[pid_t(id.toInt())] = name.readAll().trimmed();
    }
    return out;
}

// Nanoseconds the thread has run so far, from the scheduler's count; 0 when it cannot be read.
qint64 runNanoseconds(pid_t thread)
{
    QFile stat(QStringLiteral("/proc/self/task/%1/schedstat").arg(thread));
    return stat.open(QIODevice::ReadOnly) ? stat.readAll().split(' ').value(0).toLongLong() : 0;
}

// Processor time of this process's threads by name while `work` runs, per request.
struct ThreadTimes
{
    double main = 0;
    double transfer = 0;
};
qint64 timedWithThreads(const std::function<qint64()>& work, int requests, ThreadTimes& times)
{
    const std::map<pid_t, QByteArray> named = threads();
    std::map<pid_t, qint64> before;
    for (const auto& entry : named)
        before[entry.first] = runNanoseconds(entry.first);
    const qint64 took = work();
    times = {};
    for (const auto& [thread, name] : named) {
        const double spent = double(runNanoseconds(thread) - before[thread]) / 1e3 / requests;
        if (thread == getpid())
            times.main += spent;
        else if (name.startsWith("QNetworkAccess"))
            times.transfer += spent;
    }
    return took;
}

void spin(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

// A page on the script core: it calls members as a page would and hears its functions called.
class BenchPage : private dorodaz::IPageTransport
{
public:
    BenchPage()
    {
        const QJsonObject bound =
            QJsonDocument::fromJson(m_core.handle(R"({"op":"bind","name":"Network"})")).object().value("v").toObject();
        m_object = bound.value("id").toInt();
        for (const QJsonArray entries = bound.value("m").toArray(); const QJsonValue& entry : entries) {
            const QJsonArray m = entry.toArray();
            m_members[m.at(0).toString()] = m.at(2).toInt();
        }
    }
    // Called once for each call of a page function, with the message and the call's first argument.
    std::function<void(const dorodaz::request::Document&, const dorodaz::request::Value&)> onCall;

    void call(const QString& member, const QJsonArray& args) { send(callRequest(member, args)); }
    // A call as the page sends it, to be sent many times: a page writes its requests in the
    // browser's process, which is no part of the host's time.
    QByteArray callRequest(const QString& member, const QJsonArray& args) const
    {
        return QJsonDocument(
                   QJsonObject{{"op", "call"}, {"obj", m_object}, {"m", m_members.value(member)}, {"args", args}})
            .toJson(QJsonDocument::Compact);
    }
    void send(const QByteArray& request) { handle(m_core.handle(request)); }

private:
    void post(const QByteArray& message) override { handle(message); }
    // Every message is read whole, as the page reads it; with the script core's own reader, since
    // a page reads its messages in the browser's process and QJsonDocument's costs are no part of
    // the host's time. For the same reason each depth of the calls a message leads to reads into a
    // document it keeps, which allocates nothing once it is large enough.
    void handle(const QByteArray& message)
    {
        using dorodaz::request::Value;
        if (m_documents.size() == m_depth)
            m_documents.push_back(std::make_unique<dorodaz::request::Document>());
        dorodaz::request::Document& document = *m_documents[m_depth];
        ++m_depth;
        const auto leave = qScopeGuard([this] { --m_depth; });
        const Value* queued = document.read(message) ? document.member(document.root(), QLatin1String("q")) : nullptr;
        if (!queued || queued->type != Value::Array)
            return;
        for (const std::uint32_t item : document.items(*queued)) {
            const std::vector<std::uint32_t> call = document.items(document.at(item));
            if (call.size() < 3 || !document.isText(&document.at(call[0]), QLatin1String("c")) || !onCall)
                continue;
            const std::vector<std::uint32_t> args = document.items(document.at(call[2]));
            if (!args.empty())
                onCall(document, document.at(args[0]));
        }
    }

    KBenchCore m_core{this};
    int m_object = 0;
    QMap<QString, int> m_members;
    std::vector<std::unique_ptr<dorodaz::request::Document>> m_documents;
    std::size_t m_depth = 0;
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

int fromEnvironment(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

void BM_RequestsAgainstBareAccessManager(benchmark::State& state, const QString& base)
{
    BenchPage page;
    const QUrl url(base + QStringLiteral("/r"));
    const QJsonObject options{{"$", "o"}, {"v", QJsonObject{{"url", url.toString()}}}};
    const QJsonObject function{{"$", "f"}, {"id", 1}};
    // Every request is the same, so any answer may end any of the ones waiting.
    std::deque<std::function<void()>> waiting;
    page.onCall = [&](const dorodaz::request::Document&, const dorodaz::request::Value&) {
        const std::function<void()> done = std::move(waiting.front());
        waiting.pop_front();
        done();
    };
    const QByteArray request = page.callRequest(QStringLiteral("httpRequest"), {options, function});
    const auto library = [&](int count) {
        return timeWindowed(count, [&](std::function<void()> done) {
            waiting.push_back(std::move(done));
            page.send(request);
        });
    };
    // The peer's requests go through the library's own access manager, bare, so that both sides
    // share its transfer thread, which is busy for most of a request's time, and its pooled
    // connections. Each access manager has a transfer thread of its own, which the scheduler leaves
    // where it first ran for the whole run; on a shared or virtual machine the processors differ
    // in speed by a quarter and more, so that with a manager each the figure of a run said mostly
    // where the two threads had started. The library makes its manager at its first request.
    const QList<QNetworkAccessManager*> before = QCoreApplication::instance()->findChildren<QNetworkAccessManager*>();
    library(1);
    QList<QNetworkAccessManager*> made = QCoreApplication::instance()->findChildren<QNetworkAccessManager*>();
    made.erase(std::remove_if(made.begin(), made.end(), [&](QNetworkAccessManager* m) { return before.contains(m); }),
               made.end());
    QNetworkAccessManager own;
    QNetworkAccessManager* bare = made.size() == 1 ? made.front() : nullptr;
    if (!bare) {
        std::fprintf(stderr, "requests: the library's access manager was not found; the peer uses one of its own\n");
        bare = &own;
    }
    // The same request as the member sends: with the header it adds, its cookies left unsaved.
    QNetworkRequest same(url);
    same.setRawHeader("X-Requested-With", "XMLHttpRequest");
    same.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    const auto peer = [&](int count) {
        return timeWindowed(count, [&](const std::function<void()>& done) {
            QNetworkReply* reply = bare->get(same);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                reply->readAll();
                reply->deleteLater();
                done();
            });
        });
    };

    // DZ_BENCH_SIDE=library or peer leaves the other side out, so that instructions counted under
    // callgrind are one side's alone; no ratio is printed then.
    const QByteArray side = qgetenv("DZ_BENCH_SIDE");
    const auto libraryAlone = [&](int count) { return side == "peer" ? qint64(1) : library(count); };
    const auto peerAlone = [&](int count) { return side == "library" ? qint64(1) : peer(count); };

    // Both warmed up; then each round runs a share of the requests both ways, so that drift hits
    // each the same.
    libraryAlone(500);
    peerAlone(500);
    const int perIteration = fromEnvironment("DZ_BENCH_REQUESTS", 20000) / int(state.max_iterations);
    g_results.requests = side.isEmpty() ? perIteration * int(state.max_iterations) : 0;
    const qint64 memoryBefore = statusKiB("VmRSS:");
    const int descriptorsBefore = openDescriptors();
    std::vector<double> ratios;
    std::vector<double> mainOurs, mainBare, transferOurs, transferBare, wallOurs, wallBare;
    for (auto _ : state) {
        // Each goes first in turn.
        const bool peerFirst = ratios.size() % 2;
        ThreadTimes spentOurs, spentBare;
        const auto timeOurs = [&] {
            return timedWithThreads([&] { return libraryAlone(perIteration); }, perIteration, spentOurs);
        };
        const auto timeBare = [&] {
            return timedWithThreads([&] { return peerAlone(perIteration); }, perIteration, spentBare);
        };
        const qint64 before = peerFirst ? timeBare() : 0;
        const qint64 ours = timeOurs();
        const qint64 theirs = peerFirst ? before : timeBare();
        ratios.push_back(double(ours) / double(theirs));
        wallOurs.push_back(double(ours) / 1e3 / perIteration);
        wallBare.push_back(double(theirs) / 1e3 / perIteration);
        mainOurs.push_back(spentOurs.main);
        mainBare.push_back(spentBare.main);
        transferOurs.push_back(spentOurs.transfer);
        transferBare.push_back(spentBare.transfer);
        state.SetIterationTime(double(ours) / 1e9);
    }
    QCoreApplication::processEvents();
    state.counters["ratio_to_bare"] = median(ratios);
    // Where the time goes, in microseconds a request, the median of the rounds: the time taken, and
    // the processor time of the main thread and of the transfer thread.
    state.counters["wall_us"] = median(wallOurs);
    state.counters["wall_us_bare"] = median(wallBare);
    state.counters["main_us"] = median(mainOurs);
    state.counters["main_us_bare"] = median(mainBare);
    state.counters["transfer_us"] = median(transferOurs);
    state.counters["transfer_us_bare"] = median(transferBare);
    std::sort(ratios.begin(), ratios.end());
    g_results.requestRounds = int(ratios.size());
    if (!ratios.empty()) {
        g_results.lowerQuarter = ratios[ratios.size() / 4];
        g_results.upperQuarter = ratios[ratios.size() * 3 / 4];
    }
    state.counters["grown_MiB"] = std::max(0.0, double(statusKiB("VmRSS:") - memoryBefore) / 1024);
    state.counters["descriptors_left"] = std::max(0, openDescriptors() - descriptorsBefore);
    g_results.requestRatio = median(ratios);
    g_results.memoryLevel = double(statusKiB("VmRSS:")) / double(std::max<qint64>(memoryBefore, 1));
    g_results.descriptorLevel = double(openDescriptors()) / double(std::max(descriptorsBefore, 1));
    // Level, give or take the pooled connections (of two managers, where the peer had its own).
    g_results.descriptorBound =
        double(descriptorsBefore + 2 * kPooledConnections) / double(std::max(descriptorsBefore, 1));
}

void BM_DownloadAgainstCurl(benchmark::State& state, const QString& base)
{
    BenchPage page;
    QTemporaryDir dir;
    const qint64 mib = fromEnvironment("DZ_BENCH_MIB", 512);
    const QString url = base + QStringLiteral("/big?mib=") + QString::number(mib);
    const QJsonObject function{{"$", "f"}, {"id", 2}};
    bool ended = false;
    page.onCall = [&](const dorodaz::request::Document& message, const dorodaz::request::Value& event) {
        const dorodaz::request::Value* fields = message.member(event, QLatin1String("v"));
        const QString step = fields ? message.text(message.member(*fields, QLatin1String("downloadStep"))) : QString();
        ended = ended || step == QLatin1String("download.end") || step == QLatin1String("download.error");
    };

    std::vector<double> ratios;
    double extra = 0;
    for (auto _ : state) {
        const QString mine = dir.filePath(QStringLiteral("ours.bin"));
        const QString curls = dir.filePath(QStringLiteral("curl.bin"));
        QFile::remove(mine);
        QFile::remove(curls);

        QElapsedTimer timer;
        timer.start();
        QProcess curl;
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), curls, url});
        curl.waitForFinished(-1);
        const double theirs = double(timer.nsecsElapsed()) / 1e9;

        resetPeakMemory();
        const qint64 before = statusKiB("VmRSS:");
        ended = false;
        timer.restart();
        const QJsonObject options{{"$", "o"}, {"v", QJsonObject{{"url", url}, {"path", mine}}}};
        page.call(QStringLiteral("download"), {options, function});
        spin([&] { return ended; });
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        ratios.push_back(seconds / theirs);
        state.SetIterationTime(seconds);
        extra = std::max(extra, double(statusKiB("VmHWM:") - before) / 1024);
        if (QFileInfo(mine).size() != mib << 20)
            state.SkipWithError("the download is not whole");
    }
    state.counters["ratio_to_curl"] = median(ratios);
    state.counters["extra_MiB"] = extra;
    g_results.mib = mib;
    g_results.downloadRatio = median(ratios);
    g_results.extraMiB = extra;
}

void printResults()
{
    const Results& r = g_results;
    if (r.requests > 0) {
        printRatio("network_requests", r.requestRatio, kRequestBound,
                   formatted("%d requests through the script core against a bare QNetworkAccessManager, %d in flight; "
                             "median of %d rounds, their middle half from %.3f to %.3f",
                             r.requests, kInFlight, r.requestRounds, r.lowerQuarter, r.upperQuarter));
        printRatio("network_requests_memory", r.memoryLevel, kLevelBound,
                   "resident memory after the requests against before");
        printRatio("network_requests_descriptors", r.descriptorLevel, r.descriptorBound,
                   "open descriptors after the requests against before, give or take the pooled connections");
    }
    if (r.mib > 0) {
        printRatio("network_download", r.downloadRatio, kDownloadBound,
                   formatted("a %lld MiB download against curl -o", static_cast<long long>(r.mib)));
        printRatio("network_download_memory", r.extraMiB / kExtraMiBBound, 1.0,
                   formatted("memory a %lld MiB download adds, against %.0f MiB", static_cast<long long>(r.mib),
                             kExtraMiBBound));
    }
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
            while (*left > 0 && socket->bytesToWrite() < qint64(4) * chunk.size()) {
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
    if (app.arguments().value(1) == QLatin1String("--serve"))
        return serve();
    benchmark::Initialize(&argc, argv);

    QTemporaryDir profile;
    dorodaz::KProfile::open(profile.path());
    dorodaz::KLocalAccountSdk account;
    KCoreApplication::setAccountSDK(&account);
    QProcess server;
    server.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--serve")});
    server.waitForReadyRead(10000);
    const QString base = QStringLiteral("http://127.0.0.1:") + QString::fromLatin1(server.readLine().trimmed());

    benchmark::RegisterBenchmark("BM_RequestsAgainstBareAccessManager", BM_RequestsAgainstBareAccessManager, base)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(40);
    benchmark::RegisterBenchmark("BM_DownloadAgainstCurl", BM_DownloadAgainstCurl, base)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    printResults();

    KCoreApplication::setAccountSDK(nullptr);
    server.kill();
    server.waitForFinished();
    return 0;
}
