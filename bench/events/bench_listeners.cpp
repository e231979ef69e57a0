// A page's listeners of one event: adding, dispatching to and removing 40,000 of them against
// 20,000. Each costs what the event's own listeners do, so twice the listeners take about twice
// the time (linear is 2); a centre that looked through every listener for each add or remove
// would take four times as long. The listeners are native functions that do nothing, so what is
// timed is the centre alone.

#include "dorodaz/script/scriptcore.h"
#include "dorodaz/script/services.h"
#include "ratio.h"
#include "values/kjcunknown.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace {

constexpr int kFew = 20000;
constexpr int kMany = 2 * kFew;
constexpr int kRounds = 5;
constexpr double kBound = 3;

class KQuietFunction final : public KJCUnknownWarp<IJSFunction>
{
public:
    HRESULT call(const KJSVariantList*) override { return S_OK; }
    CallerContext callerContext() override { return {1, 0}; }
};

struct Times
{
    double add = 0, dispatch = 0, remove = 0;
};

// One round: `count` listeners of one event added, the event dispatched to them once, and each
// removed, with a few listeners of another event beside them.
Times round(int count)
{
    dorodaz::KScriptCore core;
    IKJSExtentionApiEvent* center = core.eventService()->newInstanceEventCenter();
    const CallerContext caller{1, 0};
    std::vector<KJSVariant> functions;
    functions.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        functions.push_back(KJSVariant::adoptUnknown(new KQuietFunction));
    const KJSVariant other = KJSVariant::adoptUnknown(new KQuietFunction);
    center->addEventListener(QStringLiteral("other"), &caller, &other, nullptr);

    Times times;
    QElapsedTimer clock;
    clock.start();
    for (const KJSVariant& function : functions)
        center->addEventListener(QStringLiteral("event"), &caller, &function, nullptr);
    times.add = double(clock.nsecsElapsed());
    clock.restart();
    const KJSVariantList args;
    center->dispatchEvent(QStringLiteral("event"), &caller, &args);
    times.dispatch = double(clock.nsecsElapsed());
    clock.restart();
    for (const KJSVariant& function : functions)
        center->removeEventListener(QStringLiteral("event"), &caller, &function, nullptr);
    times.remove = double(clock.nsecsElapsed());
    core.eventService()->releaseInstanceEventCenter(center);
    return times;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_Listeners(benchmark::State& state)
{
    std::vector<double> add, dispatch, remove;
    for (auto _ : state) {
        for (int i = 0; i < kRounds; ++i) {
            const Times few = round(kFew);
            const Times many = round(kMany);
            add.push_back(many.add / few.add);
            dispatch.push_back(many.dispatch / few.dispatch);
            remove.push_back(many.remove / few.remove);
        }
    }
    const auto what = [](const char* step) {
        return formatted("%s %d listeners of one event against %d", step, kMany, kFew);
    };
    printRatio("events.listeners_add", median(add), kBound, what("adding"));
    printRatio("events.listeners_dispatch", median(dispatch), kBound, what("dispatching to"));
    printRatio("events.listeners_remove", median(remove), kBound, what("removing"));
}
BENCHMARK(BM_Listeners)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
