// 10,000 setValue calls on a page's INI store, each followed by a turn of the event loop as a page's
// calls are, against Qt's settings store on a file of its own doing the same 10,000 writes of the
// same keys and values with the same turns; each ends when its store is gone and its file written.
// The store may take at most 1.2 times as long. Rounds alternate which goes first; the ratio is the
// median of the rounds'. Both files lie in one folder in memory (a tmpfs the benchmark mounts, where
// it may), so that the host's own work is weighed and not the disk's wait for each of Qt's syncs.
// DZ_BENCH_SETVALUES sets the count, DZ_BENCH_KEYS the keys it cycles through.

#include "benchpage.h"
#include "ratio.h"

#include "dorodaz/application.h"
#include "dorodaz/profile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <sys/mount.h>

namespace {

int fromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

const int kCalls = fromEnvironment("DZ_BENCH_SETVALUES", 10000);
const int kKeys = fromEnvironment("DZ_BENCH_KEYS", 100);
constexpr int kRounds = 5;
constexpr double kBound = 1.2;

QString keyOf(int i) { return QStringLiteral("group/key-%1").arg(i % kKeys); }
QString valueOf(int i) { return QStringLiteral("value %1 of the benchmark").arg(i); }

// A page on the script core, as the host's bridge hands its calls over: requests written once,
// outside the timing, since a page writes them in the browser's process.
class BenchPage : private dorodaz::IPageTransport
{
public:
    QJsonObject send(const QJsonObject& request)
    {
        return QJsonDocument::fromJson(m_core.handle(QJsonDocument(request).toJson())).object();
    }
    QByteArray answer(const QByteArray& request) { return m_core.handle(request); }

private:
    void post(const QByteArray&) override {}
    KBenchCore m_core{this};
};

int memberOf(const QJsonObject& object, const QString& name)
{
    const QJsonArray members = object.value("m").toArray();
    for (const QJsonValue entry : members) {
        const QJsonArray m = entry.toArray();
        if (m.at(0).toString() == name && m.at(1).toInt() == 0)
            return m.at(2).toInt();
    }
    return -1;
}

QJsonObject wireObject(const QJsonObject& members) { return QJsonObject{{"$", "o"}, {"v", members}}; }

// The page's store: opened, written kCalls times with a turn after each, and released.
qint64 timeStore(BenchPage& page, const QString& path)
{
    const QJsonObject manager = page.send({{"op", "bind"}, {"name", "SettingsManager"}}).value("v").toObject();
    const QJsonObject answer = page.send({{"op", "call"},
                                          {"obj", manager.value("id")},
                                          {"m", memberOf(manager, "settings")},
                                          {"args", QJsonArray{wireObject({{"format", 1}, {"path", path}})}}});
    const QJsonObject child = answer.value("v").toObject().value("v").toObject().value("data").toObject();
    const int setValue = memberOf(child, "setValue");
    std::vector<QByteArray> requests;
    requests.reserve(std::size_t(kCalls));
    for (int i = 0; i < kCalls; ++i)
        requests.push_back(
            QJsonDocument(QJsonObject{{"op", "call"},
                                      {"obj", child.value("id")},
                                      {"m", setValue},
                                      {"args", QJsonArray{wireObject({{"key", keyOf(i)}, {"value", valueOf(i)}})}}})
                .toJson(QJsonDocument::Compact));
    const QByteArray release =
        QJsonDocument(QJsonObject{{"op", "release"}, {"ids", QJsonArray{child.value("id")}}}).toJson();
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray& request : requests) {
        if (!page.answer(request).contains("true"))
            std::fprintf(stderr, "inibench: a setValue failed\n");
        QCoreApplication::processEvents();
    }
    page.answer(release);
    return timer.nsecsElapsed();
}

// Qt's store on a file of its own, the same writes with the same turns.
qint64 timeQt(const QString& path)
{
    QElapsedTimer timer;
    timer.start();
    {
        QSettings store(path, QSettings::IniFormat);
        for (int i = 0; i < kCalls; ++i) {
            store.setValue(keyOf(i), valueOf(i));
            QCoreApplication::processEvents();
        }
    }
    return timer.nsecsElapsed();
}

bool holdsTheLastValues(const QString& path)
{
    QSettings file(path, QSettings::IniFormat);
    return file.value(keyOf(kCalls - 1)).toString() == valueOf(kCalls - 1);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    KCoreApplication app(argc, argv);
    QTemporaryDir profile;
    QTemporaryDir files;
    const QByteArray folder = QFile::encodeName(files.path());
    const bool inMemory = ::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=64m") == 0;
    if (!inMemory)
        std::fprintf(stderr, "inibench: no tmpfs could be mounted; the files lie on %s's disk\n", folder.constData());
    dorodaz::KProfile::open(profile.path());
    BenchPage page;
    std::vector<double> ratios;
    double storeMs = 0, qtMs = 0;
    for (int round = 0; round < kRounds; ++round) {
        const QString ours = files.filePath(QStringLiteral("page-%1.ini").arg(round));
        const QString theirs = files.filePath(QStringLiteral("qt-%1.ini").arg(round));
        qint64 store = 0, qt = 0;
        if (round % 2) {
            qt = timeQt(theirs);
            store = timeStore(page, ours);
        } else {
            store = timeStore(page, ours);
            qt = timeQt(theirs);
        }
        if (!holdsTheLastValues(ours) || !holdsTheLastValues(theirs)) {
            std::fprintf(stderr, "inibench: a store did not write its last value\n");
            if (inMemory)
                ::umount(folder.constData());
            return 1;
        }
        const double storeTime = double(store) / 1e6;
        const double qtTime = double(qt) / 1e6;
        ratios.push_back(storeTime / qtTime);
        storeMs += storeTime;
        qtMs += qtTime;
        std::printf("round %d: store %.1f ms, Qt %.1f ms\n", round, storeTime, qtTime);
        std::fflush(stdout);
    }
    if (inMemory)
        ::umount(folder.constData());
    std::sort(ratios.begin(), ratios.end());
    std::printf("mean: store %.1f ms, Qt %.1f ms\n", storeMs / kRounds, qtMs / kRounds);
    printRatio("settings_ini_setvalue", ratios[ratios.size() / 2], kBound,
               formatted("%d setValue calls on an INI store, a turn after each, against Qt's settings store "
                         "writing the same %d keys",
                         kCalls, kKeys));
    return 0;
}
