// The real host, headless, under a long load: member calls, requests to a loopback server and to
// 10,000 loopback hosts held open, child objects of every kind made and dropped, downloads that the server holds, byte
// buffers made and dropped, INI stores on distinct files made and dropped, events of 10 MB to 50 listeners, responses
// of 50 MB sixteen at once, then reloads with work still pending. Whenever the page marks a phase the host process is
// sampled: resident memory, open descriptors and threads. The host has levelled off when the second half of each
// phase leaves it where the first half did. Around single steps the host's memory is also watched at its highest: an
// event against its argument, sixteen responses at once against one.
//
// Counters: the three figures at every mark; then RATIO lines, each the figure at the end of a
// phase over the figure at its half, and the descriptors and threads at the end of the loops of
// downloads, buffers, INI stores and held hosts against the most a host may have, and the time of an
// httpRequest with 64,000 headers against one with 16,000 (linear is 4). Then a page with views to
// its bound against one with half as many: memory open and closed, and the time to end.
//
//     bench_steady [--benchmark_...]   (DZ_BENCH_RELOADS, default 100)

#include "benchhost.h"
#include "hostsample.h"
#include "httpserver.h"
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>

namespace {

// Memory may still settle a little after a half (allocator pools, the engine's caches), while a
// host that kept a few kilobytes per call, request or object would pass 10% soon. Descriptors
// and threads are counted exactly: anything above 5% is a socket, a file or a thread not let go.
// The workers of the thread pools are left out of the thread count: how many there are at a mark
// depends on the load just before it, and each pool has a fixed most.
constexpr double kMemoryBound = 1.10;
constexpr double kCountBound = 1.05;
// The access manager keeps up to six connections to a server open between requests, so the
// descriptors of the request phase may differ by that many at any mark (out of some 55); a
// descriptor kept per request would be thousands.
constexpr double kPooledDescriptorBound = 1.15;
// What a page's loop of downloads or buffers may leave the host with, at most.
constexpr double kMostDescriptors = 1000;
constexpr double kMostThreads = 100;
// Four times the headers: four times the work, with room for the engine's own noise.
constexpr double kHeadersBound = 4.4;
// What an event of 10 MB to 50 listeners may cost the host at its highest, in arguments: its text
// once as the page's items and once on its way in each post, as UTF-16 and as the browser's copies,
// where a copy a listener would be fifty and more.
constexpr double kEventBound = 20;
// Sixteen responses at once against one: a page's responses hold a bounded part of their bodies.
constexpr double kResponsesBound = 2;
constexpr qint64 kLargeBody = qint64(50) << 20;
constexpr int kHosts = 10000;

using Sample = HostSample;

int reloadCount()
{
    const int reloads = qEnvironmentVariableIntValue("DZ_BENCH_RELOADS");
    return reloads > 1 ? reloads : 100;
}

struct Run
{
    std::map<std::string, Sample> marks;
    std::map<std::string, double> timings; // "timing NAME MS" lines of the page
    std::map<std::string, double> peaks;   // the most the memory grew between "peak" lines, in kB
    double seconds = 0;
    bool done = false;
    int status = -1;
};

Run runHost()
{
    Run run;
    TestHttpServer server;
    server.route("/hold", [](const SeenRequest&, QTcpSocket*) {});
    server.route("/big",
                 [](const SeenRequest&, QTcpSocket* socket) { TestHttpServer::respondLarge(socket, kLargeBody); });
    // Every answer closes its connection, so that no mark counts the few connections a pool keeps
    // between requests or not as they happen to expire: each descriptor counted is one held.
    server.route("/steady", [](const SeenRequest& request, QTcpSocket* socket) {
        TestHttpServer::respond(socket, 200, request.method, "Connection: close\r\n");
    });
    LoopbackHosts hosts;
    QTemporaryDir profile;
    if (!server.isListening() || !hosts.listen(kHosts) || !profile.isValid())
        return run;
    // The page works in its data folder, on a file put there first.
    QDir(profile.path()).mkpath(QStringLiteral("data/steady"));
    QFile probe(profile.filePath(QStringLiteral("data/steady/probe.txt")));
    if (!probe.open(QIODevice::WriteOnly) || probe.write("a file for the page to look at\n") < 0)
        return run;
    probe.close();

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These flags take the place of the host's own: as root, the one that turns the sandbox off.
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"),
                       QStringLiteral("--js-flags=--expose-gc") +
                           (geteuid() == 0 ? QStringLiteral(" --no-sandbox") : QString()));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QByteArray pending;
    QElapsedTimer clock;
    // The watch between "peak from NAME" and "peak to NAME": where it began and its highest.
    double fromKb = -1;
    double peakKb = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (fromKb >= 0)
            peakKb = std::max(peakKb, sampleProcess(host.processId()).rssKb);
    });
    watch.start(10);
    QObject::connect(&host, &QProcess::readyReadStandardOutput, [&] {
        pending += host.readAllStandardOutput();
        int end;
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("mark ")) {
                const Sample s = sampleProcess(host.processId());
                run.marks[line.mid(5).toStdString()] = s;
                std::printf("SAMPLE %-14s after %6.1f s: rss_kb %8.0f fds %4.0f threads %3.0f (%2.0f pool workers)\n",
                            line.mid(5).constData(), double(clock.elapsed()) / 1000.0, s.rssKb, s.fds, s.threads,
                            s.poolWorkers);
                std::fflush(stdout);
            } else if (line.startsWith("timing ")) {
                const QList<QByteArray> parts = line.split(' ');
                run.timings[parts.value(1).toStdString()] = parts.value(2).toDouble();
                std::printf("page: %s\n", line.constData());
            } else if (line.startsWith("peak from ")) {
                fromKb = peakKb = sampleProcess(host.processId()).rssKb;
            } else if (line.startsWith("peak to ") && fromKb >= 0) {
                peakKb = std::max(peakKb, sampleProcess(host.processId()).rssKb);
                run.peaks[line.mid(8).toStdString()] = peakKb - fromKb;
                std::printf("PEAK %-14s grew %8.0f kB from %8.0f kB\n", line.mid(8).constData(), peakKb - fromKb,
                            fromKb);
                std::fflush(stdout);
                fromKb = -1;
            } else if (line == "steady done")
                run.done = true;
            else if (!line.isEmpty()) {
                std::printf("page: %s\n", line.constData());
                std::fflush(stdout);
            }
        }
    });
    QEventLoop loop;
    QObject::connect(&host, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &loop, &QEventLoop::quit);
    QObject::connect(&host, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            loop.quit();
    });
    QString page = QStringLiteral("file://%1/steady.html?net=%2").arg(QLatin1String(DZ_BENCH_PAGES), server.url({}));
    page += QStringLiteral("&reloads=%1&hosts=%2&hostCount=%3").arg(reloadCount()).arg(hosts.port()).arg(kHosts);
    clock.start();
    host.start(QStringLiteral(DZ_HOST), {"--headless", "--profile", profile.path(), "--timeout", "1800", page});
    loop.exec();
    run.seconds = double(clock.elapsed()) / 1000.0;
    if (host.exitStatus() == QProcess::NormalExit)
        run.status = host.exitCode();
    return run;
}

const char* const kMarks[] = {"start",         "calls-half",    "calls-all",      "requests-half",  "requests-all",
                              "hosts-held",    "children-half", "children-all",   "downloads-held", "downloads-half",
                              "downloads-all", "buffers-half",  "buffers-all",    "settings-half",  "settings-all",
                              "events-half",   "events-all",    "responses-half", "responses-all",  "reloads-half",
                              "reloads-all"};

void ratios(const Run& run, const char* phase, const char* half, const char* all, const char* what,
            double descriptorBound = kCountBound)
{
    const Sample& a = run.marks.at(half);
    const Sample& b = run.marks.at(all);
    const std::string name = std::string("steady_") + phase;
    printRatio(name + "_rss", b.rssKb / a.rssKb, kMemoryBound,
               formatted("host memory after %s against after half of them", what));
    printRatio(name + "_fds", b.fds / a.fds, descriptorBound,
               formatted("open descriptors after %s against after half of them", what));
    printRatio(name + "_threads", (b.threads - b.poolWorkers) / (a.threads - a.poolWorkers), kCountBound,
               formatted("threads outside the pools after %s against after half of them", what));
}

void BM_SteadyUnderLoad(benchmark::State& state)
{
    Run run;
    for (auto _ : state)
        run = runHost();
    for (const char* mark : kMarks) {
        if (!run.marks.count(mark)) {
            state.SkipWithError((std::string("the page did not reach ") + mark).c_str());
            return;
        }
    }
    if (!run.done || run.status != 0) {
        state.SkipWithError("the host did not end the run cleanly");
        return;
    }
    for (const char* mark : kMarks) {
        const Sample& s = run.marks.at(mark);
        state.counters[std::string(mark) + "_rss_mb"] = s.rssKb / 1024;
        state.counters[std::string(mark) + "_fds"] = s.fds;
        state.counters[std::string(mark) + "_threads"] = s.threads;
    }
    state.counters["seconds"] = run.seconds;
    ratios(run, "calls", "calls-half", "calls-all", "100000 member calls");
    ratios(run, "requests", "requests-half", "requests-all", "10000 requests", kPooledDescriptorBound);
    ratios(run, "children", "children-half", "children-all", "1000 child objects of each kind");
    ratios(run, "downloads", "downloads-half", "downloads-all", "4 rounds of 10000 downloads held and cancelled");
    ratios(run, "buffers", "buffers-half", "buffers-all", "50000 byte buffers made and dropped");
    ratios(run, "settings", "settings-half", "settings-all", "20000 INI stores on distinct files made and dropped");
    for (const auto& [mark, what] : {std::pair{"hosts-held", "10000 requests to as many hosts, held"},
                                     std::pair{"downloads-held", "10000 downloads held by the server"},
                                     std::pair{"buffers-all", "50000 byte buffers made and dropped"},
                                     std::pair{"settings-all", "20000 INI stores made and dropped"}}) {
        const Sample& s = run.marks.at(mark);
        const std::string phase = std::string(mark).substr(0, std::string(mark).find('-'));
        printRatio(std::string("steady_") + phase + "_fds_most", s.fds / kMostDescriptors, 1.0,
                   formatted("open descriptors after %s against %.0f", what, kMostDescriptors));
        printRatio(std::string("steady_") + phase + "_threads_most", s.threads / kMostThreads, 1.0,
                   formatted("threads after %s against %.0f", what, kMostThreads));
    }
    if (run.timings.count("headers-16000") && run.timings.count("headers-64000"))
        printRatio("steady_headers", run.timings.at("headers-64000") / run.timings.at("headers-16000"), kHeadersBound,
                   "an httpRequest with 64000 headers against one with 16000");
    ratios(run, "events", "events-half", "events-all", "20 events of 10 MB to 50 listeners");
    ratios(run, "responses", "responses-half", "responses-all", "2 rounds of 16 responses of 50 MB at once");
    if (run.peaks.count("event"))
        printRatio("steady_event_peak", run.peaks.at("event") * 1024 / double(10 << 20), kEventBound,
                   "the host's memory at its highest over an event of 10 MB to 50 listeners, against the argument");
    if (run.peaks.count("response") && run.peaks.count("responses"))
        printRatio("steady_responses_peak", run.peaks.at("responses") / run.peaks.at("response"), kResponsesBound,
                   "the host's memory at its highest over 16 responses of 50 MB at once, against over one");
    const std::string reloads = std::to_string(reloadCount()) + " reloads with work pending";
    ratios(run, "reloads", "reloads-half", "reloads-all", reloads.c_str());
}
BENCHMARK(BM_SteadyUnderLoad)->Iterations(1)->Unit(benchmark::kSecond);

// A page with views to the bound, opened, closed and opened again, then ending the host with them
// open: the host's memory with them open and after they closed, and the time it takes to end.
struct ViewsRun
{
    std::map<std::string, Sample> marks;
    double endSeconds = 0;
    bool ok = false;
};

ViewsRun runViews(int count)
{
    ViewsRun run;
    const QString page = QStringLiteral("file://%1/views.html?count=%2").arg(QLatin1String(DZ_BENCH_PAGES)).arg(count);
    QElapsedTimer ending;
    const bool ended = runHostPage(QStringLiteral(DZ_HOST), page, 300, [&](const QByteArray& line, qint64 pid) {
        if (line.startsWith("mark "))
            run.marks[line.mid(5).toStdString()] = sampleProcess(pid);
        else if (line == "ending")
            ending.start();
    });
    run.endSeconds = ending.isValid() ? double(ending.elapsed()) / 1000.0 : 0;
    run.ok = ended && ending.isValid() && run.marks.count("open") && run.marks.count("closed") &&
             run.marks.count("reopened");
    return run;
}

void BM_ViewsToTheBound(benchmark::State& state)
{
    // The bound of a page's views, and half of it.
    constexpr int kMostViews = 64;
    ViewsRun all, half;
    for (auto _ : state) {
        all = runViews(kMostViews);
        half = runViews(kMostViews / 2);
    }
    if (!all.ok || !half.ok) {
        state.SkipWithError("the host did not open and close its views and end cleanly");
        return;
    }
    state.counters["open_rss_mb"] = all.marks.at("open").rssKb / 1024;
    state.counters["closed_rss_mb"] = all.marks.at("closed").rssKb / 1024;
    state.counters["reopened_rss_mb"] = all.marks.at("reopened").rssKb / 1024;
    state.counters["end_seconds"] = all.endSeconds;
    // Linear in the views would be below 2 for memory, whose most is the host's own, and 2 for the
    // time to end; a host that kept what closed views held would grow when they open again.
    printRatio("steady_views_open_rss", all.marks.at("open").rssKb / half.marks.at("open").rssKb, 2,
               formatted("host memory with %d views open against with %d", kMostViews, kMostViews / 2));
    printRatio(
        "steady_views_reopened_rss", all.marks.at("reopened").rssKb / all.marks.at("open").rssKb, kMemoryBound,
        formatted("host memory with %d views open, closed and opened again against when first open", kMostViews));
    printRatio("steady_views_end", all.endSeconds / half.endSeconds, 2.5,
               formatted("time for the host to end with %d views open against with %d", kMostViews, kMostViews / 2));
}
BENCHMARK(BM_ViewsToTheBound)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
