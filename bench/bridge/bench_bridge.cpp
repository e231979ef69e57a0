// A page's synchronous member call through the bridge against its peer, a QWebChannel round trip
// with the same text, in one page of the real browser, headless. Between the page's rounds the
// host's own part of the same call is timed here: the bridge channel's answer to the call message,
// which holds the script core's parse, the member and the finished envelope.
//
// And a call of a page's function that the native side makes while no request of the page runs
// (as from a timer or a signal), which reaches the page through runJavaScript, against a
// QWebChannel signal carrying the same text: both started by the same QWebChannel call, each
// sent DZ_BENCH_CALLS times at once, timed by the page until the last has arrived; and the same
// in bursts of 20.
//
// And a byte buffer's data() of 64 MiB against a copy of the same bytes into an ArrayBuffer of
// the page through QWebChannel (Base64 text in pieces of 16 MiB, as the channel carries text and
// no message of more than 128 MiB), and the memory that data() adds to the host's process,
// against the block's size.
//
//     bench_bridge      (DZ_BENCH_CALLS calls a round, default 2000; DZ_BENCH_ROUNDS, default 15;
//                        DZ_BENCH_TEXT characters of text, default 256)
//
// Prints the medians of the rounds' ratios as RATIO lines, and the times per call beside them.
//
//     bench_bridge --native-only   only the host's part, DZ_BENCH_CALLS calls without a browser,
//                                  for a profiler such as callgrind; prints its time per call

#include "hostpage.h"
#include "hostsetup.h"
#include "procstatus.h"
#include "ratio.h"

#include "dorodaz/application.h"
#include "dorodaz/profile.h"
#include "dorodaz/script/codec.h"
#include "dorodaz/script/scriptcore.h"
#include "framework/jsobject.h"
#include "framework/registrar.h"
#include "services/crypto.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

using namespace dorodaz;
using namespace dorodaz::host;

namespace {

constexpr double kCallBound = 1.0;       // a bridge call against a QWebChannel round trip
constexpr double kPostBound = 1.2;       // a posted function call against a QWebChannel signal
constexpr double kNativeBound = 0.02;    // the host's C++ time as a share of the bridge call
constexpr double kDataBound = 1.0;       // data() against the same bytes through QWebChannel
constexpr double kDataMemoryBound = 2.0; // memory data() adds, against the block's size

double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

int fromEnvironment(const char* name, int fallback)
{
    const int value = qEnvironmentVariableIntValue(name);
    return value > 0 ? value : fallback;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The host's side of a call, as the page's prompt reaches it, without the browser: a realm of
// its own on the same script core, answered by the same bridge channel.
class NativeSide
{
public:
    NativeSide(KScriptCore& core, const QUrl& page)
        : m_guard(page), m_origin(page), m_realms(core, {QStringLiteral("bench-native"), nullptr, {}, 1, 0}),
          m_channel(core, m_config, m_guard, m_realms), m_token(m_realms.open())
    {
        const QJsonObject bound = answer(QJsonObject{{"op", "bind"}, {"name", "Crypto"}}).value("v").toObject();
        m_object = bound.value("id").toInt();
        for (const QJsonArray members = bound.value("m").toArray(); const QJsonValue& entry : members)
            if (entry.toArray().at(0) == QLatin1String("c64Encode"))
                m_member = entry.toArray().at(2).toInt();
    }

    // Microseconds per call over `calls` calls of c64Encode(text), as the page sends them: the
    // thread's processor time ("cpu"), which other programs on the machine do not stretch, and
    // the time on the clock ("wall").
    QJsonObject time(int calls, const QString& text)
    {
        const QJsonObject call{{"op", "call"}, {"obj", m_object}, {"m", m_member}, {"args", QJsonArray{text}}};
        const QString message = QStringLiteral("call %1 ").arg(m_token) +
                                QString::fromUtf8(QJsonDocument(call).toJson(QJsonDocument::Compact));
        std::size_t answered = 0;
        QElapsedTimer wall;
        wall.start();
        const double cpuStart = threadSeconds();
        for (int i = 0; i < calls; ++i) {
            // As the host's page hands the prompt's result back.
            const QString result =
                codec::fromAscii(m_channel.answer(m_origin, m_config.marker, message).value_or(QByteArray()));
            answered += result.size();
        }
        const double cpu = (threadSeconds() - cpuStart) * 1e6 / calls;
        const double clock = double(wall.nsecsElapsed()) / 1000 / calls;
        if (answered == 0)
            std::fprintf(stderr, "bench_bridge: the native calls got no answer\n");
        return {{"cpu", cpu}, {"wall", clock}};
    }

private:
    QJsonObject answer(const QJsonObject& request)
    {
        const QString message = QStringLiteral("call %1 ").arg(m_token) +
                                QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact));
        return QJsonDocument::fromJson(m_channel.answer(m_origin, m_config.marker, message).value_or(QByteArray()))
            .object();
    }

    KOriginGuard m_guard;
    QUrl m_origin;
    const BridgeConfig m_config = makeBridgeConfig({}, true);
    KRealmTable m_realms;
    KBridgeChannel m_channel;
    QString m_token;
    int m_object = 0;
    int m_member = -1;
};

// Keeps the function a page hands it, as a library object keeps a callback, for the native side
// to call later.
class KBenchPosts : public KJCExtendJsObj<KBenchPosts>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.BenchPosts";
    static inline ComPtr<IJSFunction> kept;

    void registerMethods(const CallerContext*, MemberList& list)
    {
        MemberRegistrar<KBenchPosts>(list).method<&KBenchPosts::keep>(u"keep", {param::any});
    }
    HRESULT keep(MemberCall& call)
    {
        kept = call.function(0);
        return kept ? call.succeed() : call.fail(ErrorCode::BadArgument, QStringLiteral("no function"));
    }
};

// The page's peer over QWebChannel, and its way to hand in its rounds.
class Peer final : public QObject
{
    Q_OBJECT
public:
    explicit Peer(NativeSide& native) : m_native(native) {}

    // Sends `text` `count` times to the page once this call has returned, while no request of
    // the page runs: as calls of the kept function ("bridge") or as the signal ("channel").
    Q_INVOKABLE void post(const QString& road, int count, const QString& text)
    {
        QTimer::singleShot(0, this, [this, road, count, text] {
            if (road == QLatin1String("bridge")) {
                const KJSVariantList args{KJSVariant::fromString(text)};
                for (int i = 0; i < count && KBenchPosts::kept; ++i)
                    KBenchPosts::kept->call(&args);
            } else {
                for (int i = 0; i < count; ++i)
                    emit posted(text);
            }
        });
    }

    // The same answer as Crypto.c64Encode's: the encoding in its envelope.
    Q_INVOKABLE QJsonObject c64Encode(const QString& text) const
    {
        return {{"data", c64EncodeBytes(text.toUtf8())}, {"success", true}};
    }
    Q_INVOKABLE QJsonObject native(int calls, const QString& text) { return m_native.time(calls, text); }
    // A piece of a block's bytes, as a byte buffer of the page holds them, in Base64: the channel
    // carries no message of more than 128 MiB.
    Q_INVOKABLE QString bytes(int size) const { return QString::fromLatin1(QByteArray(size, '\0').toBase64()); }
    // The host's memory from now on, and the most it held since, in MiB above it.
    Q_INVOKABLE void markMemory()
    {
        resetPeakMemory();
        m_memoryMark = statusKiB("VmRSS:");
    }
    Q_INVOKABLE double addedMemory() const { return double(statusKiB("VmHWM:") - m_memoryMark) / 1024; }
    Q_INVOKABLE void finish(const QString& report)
    {
        m_report = QJsonDocument::fromJson(report.toUtf8()).object();
        QCoreApplication::exit(m_report.isEmpty() ? 1 : 0);
    }
    Q_INVOKABLE void fail(const QString& error)
    {
        std::fprintf(stderr, "bench_bridge: %s\n", qPrintable(error));
        QCoreApplication::exit(1);
    }

    const QJsonObject& report() const { return m_report; }

signals:
    void posted(const QString& text);

private:
    NativeSide& m_native;
    QJsonObject m_report;
    qint64 m_memoryMark = 0;
};

QString webChannelScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

void printReport(const QJsonObject& report)
{
    std::vector<double> callRatios, nativeShares, promptRatios, postRatios, fewRatios;
    std::vector<double> bridge, channel, prompt, native, nativeWall, posted, signal, postedFew, signalFew;
    for (const QJsonArray results = report.value("results").toArray(); const QJsonValue& value : results) {
        const QJsonObject round = value.toObject();
        const double b = round.value("bridge").toDouble();
        const double c = round.value("channel").toDouble();
        const double p = round.value("prompt").toDouble();
        const double n = round.value("native").toObject().value("cpu").toDouble();
        const double pb = round.value("posted").toDouble();
        const double ps = round.value("signal").toDouble();
        postRatios.push_back(pb / ps);
        posted.push_back(pb);
        signal.push_back(ps);
        const double fb = round.value("postedFew").toDouble();
        const double fs = round.value("signalFew").toDouble();
        fewRatios.push_back(fb / fs);
        postedFew.push_back(fb);
        signalFew.push_back(fs);
        nativeWall.push_back(round.value("native").toObject().value("wall").toDouble());
        callRatios.push_back(b / c);
        nativeShares.push_back(n / b);
        promptRatios.push_back(p / c);
        bridge.push_back(b);
        channel.push_back(c);
        prompt.push_back(p);
        native.push_back(n);
    }
    const int size = report.value("size").toInt();
    std::printf("bridge call %.1f us, QWebChannel round trip %.1f us, bare prompt %.1f us, host's C++ %.2f us of "
                "processor time (%.2f us on the clock); medians per call, %d rounds of %d calls, %d characters\n",
                median(bridge), median(channel), median(prompt), median(native), median(nativeWall), int(bridge.size()),
                report.value("calls").toInt(), size);
    const QByteArray call = QStringLiteral("a page's synchronous Crypto.c64Encode of %1 characters against a "
                                           "QWebChannel round trip with the same text")
                                .arg(size)
                                .toUtf8();
    printRatio("bridge.sync_call", median(callRatios), kCallBound, call.constData());
    std::printf("posted call %.1f us, QWebChannel signal %.1f us; in bursts of 20: %.1f us and %.1f us; medians "
                "per delivery\n",
                median(posted), median(signal), median(postedFew), median(signalFew));
    const QByteArray post = QStringLiteral("a page function called by the native side outside any call, with %1 "
                                           "characters, against a QWebChannel signal carrying the same text")
                                .arg(size)
                                .toUtf8();
    printRatio("bridge.posted_call", median(postRatios), kPostBound, post.constData());
    printRatio("bridge.posted_call_bursts", median(fewRatios), kPostBound,
               "the same in bursts of 20, each asked for when the last has arrived");
    printRatio(
        "bridge.native_share", median(nativeShares), kNativeBound,
        "the host's C++ processor time for that call, prompt text to finished answer, as a share of the page's call");
    std::printf("bare prompt round trip against QWebChannel's: %.3f (context, no bound)\n", median(promptRatios));

    std::vector<double> dataRatios, dataMemory, ours, theirs;
    const double block = report.value("block").toDouble() / (1 << 20);
    for (const QJsonArray rounds = report.value("data").toArray(); const QJsonValue& value : rounds) {
        const QJsonObject round = value.toObject();
        ours.push_back(round.value("bridge").toDouble());
        theirs.push_back(round.value("channel").toDouble());
        dataRatios.push_back(ours.back() / theirs.back());
        dataMemory.push_back(round.value("added").toDouble() / block);
    }
    std::printf("data() of %.0f MiB %.0f ms, through QWebChannel %.0f ms, %.1f MiB added to the host; medians of %d\n",
                block, median(ours), median(theirs), median(dataMemory) * block, int(ours.size()));
    printRatio("bridge.data", median(dataRatios), kDataBound,
               formatted("a byte buffer's data() of %.0f MiB against a copy of the same bytes into an ArrayBuffer "
                         "through QWebChannel",
                         block));
    printRatio("bridge.data_memory", median(dataMemory), kDataMemoryBound,
               formatted("memory that data() adds to the host, against the block's %.0f MiB", block));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir profile;
    if (!profile.isValid() || !KProfile::open(profile.path())) {
        std::fprintf(stderr, "bench_bridge: cannot open a profile\n");
        return 1;
    }
    setFolderVariables();
    std::vector<char*> arguments = browserArguments(argv[0], true);
    int qtArgc = int(arguments.size());
    arguments.push_back(nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KCoreApplication app(qtArgc, arguments.data());
    const bool nativeOnly = argc > 1 && qstrcmp(argv[1], "--native-only") == 0;

    QMap<QString, JsApiObjFactory> factories;
    QString error;
    if (!loadObjects(factories, error)) {
        std::fprintf(stderr, "bench_bridge: cannot load the objects: %s\n", qPrintable(error));
        return 1;
    }
    factories.insert(QStringLiteral("BenchPosts"), &KBenchPosts::createInstance);
    KScriptCore core;
    core.setFactories(factories);
    SetTBXJSCore(&core);

    QUrl url = QUrl::fromLocalFile(QStringLiteral(DZ_BENCH_PAGE));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("calls"), QString::number(fromEnvironment("DZ_BENCH_CALLS", 2000)));
    query.addQueryItem(QStringLiteral("rounds"), QString::number(fromEnvironment("DZ_BENCH_ROUNDS", 15)));
    query.addQueryItem(QStringLiteral("size"), QString::number(fromEnvironment("DZ_BENCH_TEXT", 256)));
    url.setQuery(query);

    if (nativeOnly) {
        const int calls = fromEnvironment("DZ_BENCH_CALLS", 2000);
        QString text; // the page's text
        for (int i = 0, size = fromEnvironment("DZ_BENCH_TEXT", 256); i < size; ++i)
            text += QChar(0x61 + (i * 7) % 26);
        NativeSide native(core, url);
        const QJsonObject times = native.time(calls, text);
        std::printf("host's C++ %.2f us of processor time a call (%.2f us on the clock), %d calls\n",
                    times.value("cpu").toDouble(), times.value("wall").toDouble(), calls);
        SetTBXJSCore(nullptr);
        return 0;
    }

    int status = 1;
    QJsonObject report;
    {
        NativeSide native(core, url);
        Peer peer(native);
        const KOriginGuard guard(url);
        const BridgeConfig bridge = makeBridgeConfig(core.objectNames(), true);
        QWebEngineProfile browserProfile; // off the record
        QWebEngineView view;
        auto* page = new KHostPage(&browserProfile, core, bridge, guard, {QStringLiteral("bench"), nullptr, {}, 0, 0},
                                   true, &view);
        QWebChannel channel;
        channel.registerObject(QStringLiteral("peer"), &peer);
        page->setWebChannel(&channel);
        QWebEngineScript script;
        script.setName(QStringLiteral("qwebchannel"));
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::MainWorld);
        script.setSourceCode(webChannelScript());
        page->scripts().insert(script);
        QObject::connect(page, &KHostPage::scriptFailed, [](const QString& message) {
            std::fprintf(stderr, "bench_bridge: %s\n", qPrintable(message));
            QCoreApplication::exit(1);
        });
        QObject::connect(page, &QWebEnginePage::loadFinished, [](bool ok) {
            if (!ok) {
                std::fprintf(stderr, "bench_bridge: the page did not load\n");
                QCoreApplication::exit(1);
            }
        });
        QTimer::singleShot(600 * 1000, [] {
            std::fprintf(stderr, "bench_bridge: timed out\n");
            QCoreApplication::exit(1);
        });
        view.setPage(page);
        view.resize(800, 600);
        view.show();
        page->load(url);
        status = app.exec();
        report = peer.report();
        // The page goes before its profile and the application.
        KBenchPosts::kept = {};
        delete page;
    }
    SetTBXJSCore(nullptr);
    if (status == 0)
        printReport(report);
    return status;
}

#include "bench_bridge.moc"
