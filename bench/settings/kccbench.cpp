// Reading and writing one key of the key-value store, in a store of 10,000 keys against one of
// 100: the large store may cost at most twice as much. Each size has a profile of its own; the
// rounds alternate between them so that drift hits both.

#include "dorodaz/profile.h"
#include "qmr/kcc.h"
#include "ratio.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <vector>

namespace {

constexpr int kSmall = 100;
constexpr int kLarge = 10000;
constexpr int kRounds = 5;
constexpr double kBound = 2.0;

struct Store
{
    QTemporaryDir profile;
    int keys;
};
std::map<int, Store*> g_stores;

QString keyOf(int i) { return QStringLiteral("section/key-%1").arg(i); }

void fill(Store& store)
{
    dorodaz::KProfile::open(store.profile.path());
    for (int i = 0; i < store.keys; ++i)
        qmr::kcc::setValue(keyOf(i), QVariantMap{{QStringLiteral("n"), i}, {QStringLiteral("s"), keyOf(i)}});
}

void use(benchmark::State& state)
{
    Store& store = *g_stores.at(int(state.range(0)));
    dorodaz::KProfile::open(store.profile.path());
    qmr::kcc::value(keyOf(0), {}); // opens the store outside the timing
}

void BM_Read(benchmark::State& state)
{
    use(state);
    const int keys = int(state.range(0));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qmr::kcc::value(keyOf(i), {}));
        i = (i + 7919) % keys;
    }
}

void BM_Write(benchmark::State& state)
{
    use(state);
    const int keys = int(state.range(0));
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(qmr::kcc::setValue(keyOf(i), QVariantList{i, keyOf(i)}));
        i = (i + 7919) % keys;
    }
}

// Keeps each run's time per operation by name, and prints nothing of its own.
class Collector : public benchmark::BenchmarkReporter
{
public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            times[run.run_name.function_name + "/" + run.run_name.args].push_back(run.GetAdjustedRealTime());
    }
    std::map<std::string, std::vector<double>> times;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Store small{{}, kSmall};
    Store large{{}, kLarge};
    g_stores = {{kSmall, &small}, {kLarge, &large}};
    fill(small);
    fill(large);

    benchmark::Initialize(&argc, argv);
    Collector collector;
    for (int round = 0; round < kRounds; ++round) {
        for (const int keys : {kSmall, kLarge}) {
            benchmark::ClearRegisteredBenchmarks();
            benchmark::RegisterBenchmark("read", BM_Read)->Arg(keys)->MinTime(0.2);
            benchmark::RegisterBenchmark("write", BM_Write)->Arg(keys)->MinTime(0.2);
            benchmark::RunSpecifiedBenchmarks(&collector);
        }
    }
    for (const char* op : {"read", "write"}) {
        const std::string name = op;
        const double ratio = median(collector.times[name + "/" + std::to_string(kLarge)]) /
                             median(collector.times[name + "/" + std::to_string(kSmall)]);
        printRatio("kcc_" + name, ratio, kBound,
                   formatted("one key %s in a store of %d keys against one of %d", name == "read" ? "read" : "written",
                             kLarge, kSmall));
    }
    return 0;
}
