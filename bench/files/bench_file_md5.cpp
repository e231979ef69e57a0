// The digest behind FileSystem.getFileMd5 against md5sum, on one 512 MiB file, in one run.
// Reports the time ratio, the memory the digest added to the process, and the longest time the
// GUI thread went without running while the digest ran on the thread pool (as the promise
// service runs it).
//
//     bench_file_md5 [--benchmark_...]      (DZ_BENCH_MIB sets the size; default 512)

#include "procstatus.h"
#include "ratio.h"
#include "services/filesystem/filesystem.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

namespace {

struct TestFile
{
    QTemporaryDir dir;
    QString path;
    TestFile()
    {
        const qint64 mib =
            qEnvironmentVariableIntValue("DZ_BENCH_MIB") > 0 ? qEnvironmentVariableIntValue("DZ_BENCH_MIB") : 512;
        path = dir.filePath(QStringLiteral("big.bin"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        QByteArray block(1 << 20, Qt::Uninitialized);
        quint32 x = 2463534242u;
        for (qint64 i = 0; i < mib; ++i) {
            for (char& c : block) {
                x ^= x << 13, x ^= x >> 17, x ^= x << 5;
                c = char(x);
            }
            file.write(block);
        }
    }
};

const TestFile& testFile()
{
    static const TestFile file;
    return file;
}

double md5sumSeconds(const QString& path, QByteArray& digest)
{
    QElapsedTimer timer;
    timer.start();
    QProcess md5sum;
    md5sum.start(QStringLiteral("md5sum"), {path});
    md5sum.waitForFinished(-1);
    digest = md5sum.readAllStandardOutput().left(32);
    return double(timer.nsecsElapsed()) / 1e9;
}

void BM_GetFileMd5AgainstMd5sum(benchmark::State& state)
{
    const QString path = testFile().path;
    double ours = 0, theirs = 0, stall = 0, extra = 0;
    for (auto _ : state) {
        QByteArray expected;
        theirs += md5sumSeconds(path, expected);

        resetPeakMemory();
        const qint64 before = statusKiB("VmRSS:");
        std::atomic<bool> done{false};
        QString digest, error;
        QElapsedTimer timer;
        timer.start();
        QThreadPool::globalInstance()->start([&] {
            digest = fileMd5(path, error);
            done = true;
        });
        // The GUI thread's loop, ticking every millisecond while the digest runs.
        QElapsedTimer sinceTick;
        sinceTick.start();
        qint64 longest = 0;
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            longest = std::max(longest, sinceTick.nsecsElapsed());
            sinceTick.restart();
        }
        QThreadPool::globalInstance()->waitForDone();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        ours += seconds;
        state.SetIterationTime(seconds);
        stall = std::max(stall, double(longest) / 1e6);
        extra = std::max(extra, double(statusKiB("VmHWM:") - before) / 1024);
        if (digest.toLatin1() != expected)
            state.SkipWithError("the digests differ");
    }
    state.counters["ratio_to_md5sum"] = ours / theirs;
    state.counters["extra_MiB"] = extra;
    printRatio("files.md5", ours / theirs, 1.1, "getFileMd5's digest against md5sum on the same file");
    printRatio("files.md5_memory", extra, 16, "MiB of memory that the digest adds");
    state.counters["gui_stall_ms"] = stall;
}
BENCHMARK(BM_GetFileMd5AgainstMd5sum)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
