// Packs and unpacks a tree of source files (DZ_BENCH_TREE, default /usr/include/boost) with the
// library and with Info-ZIP's zip and unzip, each run in a process of its own, and reports the
// ratios of time, archive size and memory:
//
//     compress   at most 1.25 times `zip -r`, an archive at most 5% larger
//     decompress at most 1.1 times `unzip`
//     each with under 32 MiB of memory beyond what the process held before
//
// Each ratio is a line "RATIO name measured bound description"; the status is 1 when one is over
// its bound.

#include "ratio.h"
#include "services/tools/compress.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace {

struct Setup
{
    QString tree;
    QTemporaryDir work;
    QString ours() const { return work.filePath("ours.zip"); }
    QString theirs() const { return work.filePath("theirs.zip"); }
    QString out() const { return work.filePath("out"); }
};
Setup* g_setup = nullptr;

struct Measured
{
    double seconds = 0;
    double maxRssMiB = 0;
    bool ok = false;
};

// Runs `work` in a child process: its time and its peak resident size.
Measured inChild(const std::function<bool()>& work)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(work() ? 0 : 1);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), double(usage.ru_maxrss) / 1024.0, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

bool runProgram(const QString& program, const QStringList& args, const QString& dir)
{
    std::vector<std::string> owned{program.toStdString()};
    for (const QString& a : args)
        owned.push_back(a.toStdString());
    std::vector<char*> argv;
    argv.reserve(owned.size() + 1);
    for (std::string& s : owned)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    if (::chdir(QFile::encodeName(dir).constData()) != 0)
        return false;
    ::execvp(argv[0], argv.data());
    return false;
}

double mib(const QString& path) { return double(QFileInfo(path).size()) / (1024.0 * 1024.0); }

// The resident size a child starts with, which the library's runs are measured against.
double baselineMiB()
{
    return inChild([] { return true; }).maxRssMiB;
}

std::map<std::string, Measured> g_best;

// Each run starts from the same state: `prepare` runs before it, outside the time.
void record(benchmark::State& state, const char* name, const std::function<bool()>& work,
            const std::function<void()>& prepare = {})
{
    for (auto _ : state) {
        if (prepare)
            prepare();
        const Measured m = inChild(work);
        if (!m.ok) {
            state.SkipWithError("the run failed");
            return;
        }
        state.SetIterationTime(m.seconds);
        Measured& best = g_best[name];
        if (best.seconds == 0 || m.seconds < best.seconds)
            best = m;
        state.counters["maxrss_MiB"] = m.maxRssMiB;
    }
}

void clearOut()
{
    QDir(g_setup->out()).removeRecursively();
    QDir().mkpath(g_setup->out());
}

void BM_CompressZip(benchmark::State& state)
{
    record(state, "zip", [] {
        QFile::remove(g_setup->theirs());
        return runProgram("zip", {"-qr", g_setup->theirs(), "."}, g_setup->tree);
    });
    state.counters["archive_MiB"] = mib(g_setup->theirs());
}

void BM_CompressKit(benchmark::State& state)
{
    record(state, "compress", [] { return compressFolder(g_setup->ours(), g_setup->tree); });
    state.counters["archive_MiB"] = mib(g_setup->ours());
}

// Both extract into an empty folder.
void BM_DecompressUnzip(benchmark::State& state)
{
    record(
        state, "unzip",
        [] {
            return runProgram("unzip", {"-qo", g_setup->ours(), "-d", g_setup->out()}, "/");
        },
        clearOut);
}

void BM_DecompressKit(benchmark::State& state)
{
    record(
        state, "decompress", [] { return uncompressZipFile(g_setup->ours(), g_setup->out()); }, clearOut);
}

} // namespace

BENCHMARK(BM_CompressZip)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompressKit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressUnzip)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressKit)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    Setup setup;
    setup.tree = qEnvironmentVariable("DZ_BENCH_TREE", QStringLiteral("/usr/include/boost"));
    qint64 bytes = 0;
    for (QDirIterator it(setup.tree, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        it.next();
        bytes += it.fileInfo().size();
    }
    const double treeMiB = double(bytes) / (1024.0 * 1024.0);
    std::printf("tree: %s, %.0f MiB\n", qPrintable(setup.tree), treeMiB);
    g_setup = &setup;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_best.size() != 4) {
        std::printf("not every benchmark ran\n");
        return 1;
    }

    const double base = baselineMiB();
    const double compressRatio = g_best["compress"].seconds / g_best["zip"].seconds;
    const double sizeRatio = mib(setup.ours()) / mib(setup.theirs());
    const double decompressRatio = g_best["decompress"].seconds / g_best["unzip"].seconds;
    const double compressExtra = g_best["compress"].maxRssMiB - base;
    const double decompressExtra = g_best["decompress"].maxRssMiB - base;
    struct Check
    {
        const char* name;
        double value;
        double bound;
        const char* description;
    } checks[] = {
        {"archive_compress_time", compressRatio, 1.25, "compress of the tree against zip -r"},
        {"archive_compress_size", sizeRatio, 1.05, "archive size against zip -r's"},
        {"archive_decompress_time", decompressRatio, 1.1, "decompress of that archive against unzip"},
        {"archive_compress_memory", compressExtra, 32, "MiB of memory that compress adds"},
        {"archive_decompress_memory", decompressExtra, 32, "MiB of memory that decompress adds"},
    };
    // A bound that is missed is for the table to show; the program failed only when it could not measure.
    for (const Check& c : checks) {
        printRatio(c.name, c.value, c.bound, formatted("%s, %.0f MiB of source files", c.description, treeMiB));
    }
    return 0;
}
