// Views opened and destroyed in the real host, headless: after a warm-up the host's memory and
// open descriptors must level off. The peer is the same host running a page that makes one
// script call a cycle and opens nothing; both run here, one after the other.
//
// Counters (per view, over the second half of the cycles): rss_kb and fds for the views and for
// the peer, and their ratio in time per cycle; then RATIO lines for the levelling off.

#include "benchhost.h"
#include "hostsample.h"
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <map>

namespace {

constexpr int kCycles = 200;
// A host whose memory or descriptors kept growing with each view would pass these soon.
constexpr double kMemoryBound = 1.10;
constexpr double kDescriptorBound = 1.05;

using Sample = HostSample;

struct Run
{
    std::map<int, Sample> samples; // by cycle
    double seconds = 0;
    bool ok = false;
};

// Runs the host on the cycle page; samples it whenever the page reports a tenth cycle.
Run runHost(bool views)
{
    Run run;
    const QString page = QStringLiteral("file://%1/cycle.html?views=%2&cycles=%3")
                             .arg(QLatin1String(DZ_BENCH_PAGES), views ? "1" : "0", QString::number(kCycles));
    QElapsedTimer clock;
    clock.start();
    const bool ended = runHostPage(QStringLiteral(DZ_HOST), page, 600, [&](const QByteArray& line, qint64 pid) {
        if (line.startsWith("cycle "))
            run.samples[line.mid(6).toInt()] = sampleProcess(pid);
    });
    run.seconds = double(clock.elapsed()) / 1000.0;
    run.ok = ended && run.samples.count(kCycles);
    return run;
}

// Growth per cycle over the second half, once the host has warmed up.
Sample lateGrowth(const Run& run)
{
    const Sample& half = run.samples.at(kCycles / 2);
    const Sample& end = run.samples.at(kCycles);
    const int secondHalf = kCycles - kCycles / 2;
    const double n = secondHalf;
    Sample growth;
    growth.rssKb = (end.rssKb - half.rssKb) / n;
    growth.fds = (end.fds - half.fds) / n;
    return growth;
}

void BM_ViewsOpenedAndDestroyed(benchmark::State& state)
{
    Run views;
    Run peer;
    for (auto _ : state) {
        views = runHost(true);
        peer = runHost(false);
    }
    if (!views.ok || !peer.ok) {
        state.SkipWithError("the host did not run the cycles");
        return;
    }
    const Sample v = lateGrowth(views);
    const Sample p = lateGrowth(peer);
    state.counters["views_rss_kb_per_view"] = v.rssKb;
    state.counters["views_fds_per_view"] = v.fds;
    state.counters["peer_rss_kb_per_cycle"] = p.rssKb;
    state.counters["peer_fds_per_cycle"] = p.fds;
    state.counters["views_fds_at_100"] = views.samples.at(100).fds;
    state.counters["views_fds_at_200"] = views.samples.at(200).fds;
    state.counters["views_rss_mb_at_100"] = views.samples.at(100).rssKb / 1024;
    state.counters["views_rss_mb_at_200"] = views.samples.at(200).rssKb / 1024;
    state.counters["time_ratio_views_to_peer"] = views.seconds / peer.seconds;

    // Levelling off: what the host holds after the second hundred views against after the first.
    // The relay that each view id keeps for its listeners is a small object, well inside the bounds.
    const Sample& v100 = views.samples.at(kCycles / 2);
    const Sample& v200 = views.samples.at(kCycles);
    const Sample& p100 = peer.samples.at(kCycles / 2);
    const Sample& p200 = peer.samples.at(kCycles);
    const double rssLevel = v200.rssKb / v100.rssKb;
    const double peerLevel = p200.rssKb / p100.rssKb;
    printRatio("views_rss_level", rssLevel, kMemoryBound,
               formatted("host memory after %d views opened and destroyed against after %d", kCycles, kCycles / 2));
    printRatio("views_rss_level_to_peer", rssLevel / peerLevel, kMemoryBound,
               "the same growth against a peer host that opens no views");
    printRatio("views_fds_level", v200.fds / v100.fds, kDescriptorBound,
               formatted("open descriptors after %d views against after %d", kCycles, kCycles / 2));
}
BENCHMARK(BM_ViewsOpenedAndDestroyed)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
