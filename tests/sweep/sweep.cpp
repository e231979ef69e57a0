// The hostile sweep: every member the library registers, on every object of the export and on
// every child object reached from them, called as a careless or hostile page would call it.
// Members are found from what is registered (the core's member tables and their parameter
// types), never from a list here, so that objects added later are swept as well.
//
// Run as `sweep --services` (the host's local services installed, as the host program installs
// them) and `sweep` (none installed), each in a process of its own. Everything happens in a
// temporary folder that is also the home, the temporary and the working folder; programs the
// library would start are recorded, dialogs are rejected as they open, and the network ends at
// a loopback port where nothing listens.

#include "dorodaz/application.h"
#include "dorodaz/hostfeatures.h"
#include "dorodaz/profile.h"
#include "dorodaz/script/codec.h"
#include "dorodaz/script/page.h"
#include "dorodaz/widgets/kjsapiwebwidget.h"
#include "framework/entry/factories.h"
#include "localservices.h"
#include "scriptpage.h"
#include "sweepvalues.h"
#include "win32/launcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <map>
#include <set>

namespace {

bool g_withServices = false;
QString g_sandbox;               // the temporary folder everything happens in
QString g_file;                  // a file in it that members may read, copy and remove
QStringList g_launches;          // the programs the library asked to start
constexpr qint64 kSlowMs = 5000; // a call that takes longer counts as a hang

// The kinds each option key gets alone: one of every type, the extremes that break conversions
// and the texts that break paths. Every kind goes under all keys at once as well.
const std::set<QString> kPerKey = {
    QStringLiteral("minus one"),
    QStringLiteral("2^63"),
    QStringLiteral("NaN"),
    QStringLiteral("empty text"),
    QStringLiteral("huge text"),
    QStringLiteral("text with NULs"),
    QStringLiteral("lone high surrogate"),
    QStringLiteral("true"),
    QStringLiteral("null"),
    QStringLiteral("undefined"),
    QStringLiteral("mixed array"),
    QStringLiteral("empty object"),
    QStringLiteral("function"),
    QStringLiteral("objects 90 deep"),
};

// Members left out, each with the reason. Nothing else is skipped.
const std::set<QString> kExcluded = {};

// Calls that make the child objects with sound arguments, so that the children are swept
// whole and not only as far as hostile arguments make them. Any other native object an answer
// carries is swept as well, once per class.
struct Factory
{
    const char* object;
    const char* member;
    std::function<QByteArray()> args; // the arguments' wire form, without the brackets
};

std::vector<Factory> factories()
{
    const auto path = [](const QString& name) { return sweep::text(g_sandbox + QStringLiteral("/work/") + name); };
    return {
        {"FileSystem", "File", [=] { return QByteArray(R"({"$":"o","v":{"path":)") + path("file.txt") + "}}"; }},
        {"SettingsManager", "settings", [] { return QByteArray(R"({"$":"o","v":{"format":0}})"); }},
        {"SettingsManager", "settings",
         [=] { return QByteArray(R"({"$":"o","v":{"format":1,"path":)") + path("settings.ini") + "}}"; }},
        {"CloudDoc", "createUploadFileTask",
         [=] {
             return QByteArray(R"({"$":"o","v":{"filePath":)") + path("file.txt") +
                    R"(,"businessSource":"sweep","cloudDir":["sweep"]}})";
         }},
        {"WebviewMgr", "create", [] { return QByteArray(R"({"$":"o","v":{"id":"sweep-view","url":"about:blank"}})"); }},
        {"WebviewMgr", "getWebview", [] { return QByteArray(); }},
        {"PluginManager", "getPlugin", [] { return QByteArray(R"("sample")"); }},
        {"DispatchManager", "create", [] { return QByteArray(R"("Sample.Dictionary")"); }},
        {"ByteBufferManager", "create", [] { return QByteArray(R"({"$":"o","v":{"size":16}})"); }},
    };
}

// What the sweep reached, over all its tests.
struct Tally
{
    int objects = 0;
    int members = 0;
    int calls = 0;
    std::set<QString> classes;
    std::map<QString, int> answers;                    // by shape: refused by the core, succeeded, failed, promise, ...
    std::map<QString, std::set<QString>> plainMembers; // members that answered other than by envelope
} g_tally;

// Names each published member table after its class, by the callbacks in it.
class ClassNames final : public IJSMemberTracer
{
public:
    bool filterMembers(const char* scriptName, const CallerContext*, MemberTable* table, MemberTable*) override
    {
        // A class without a scripting name goes by its members.
        QString name = QString::fromUtf8(scriptName);
        if (name.isEmpty()) {
            QStringList members;
            for (const MemberEntry& entry : table->entries)
                members << QString::fromStdU16String(entry.name);
            name = QStringLiteral("(unnamed: %1)").arg(members.join(QLatin1Char(',')));
        }
        for (const MemberEntry& entry : table->entries)
            m_byCallback.emplace(reinterpret_cast<const void*>(entry.callback), name);
        return false;
    }
    void beforeMemberCall(const char*, const CallerContext*, const MemberEntry*) override {}

    QString of(const std::vector<MemberEntry>& members) const
    {
        for (const MemberEntry& entry : members)
            if (const auto it = m_byCallback.find(reinterpret_cast<const void*>(entry.callback));
                it != m_byCallback.end())
                return it->second;
        return QStringLiteral("(unnamed)");
    }

private:
    std::map<const void*, QString> m_byCallback;
};

// Plain widgets for web views, as the host's browser views would be.
struct PlainViews final : IKJsApiWebViewProvider
{
    QWidget* createView(KJsApiWebWidget*, const QString&) override { return new QWidget; }
};

// Rejects every dialog that opens, modal or not.
class DialogDismisser : public QObject
{
public:
    DialogDismisser()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QDialog*>(widget); dialog && dialog->isVisible()) {
                    ++dismissed;
                    dialog->reject();
                }
        });
        m_timer.start(20);
    }
    int dismissed = 0;

private:
    QTimer m_timer;
};

class Sweep : public ::testing::Test, private dorodaz::IPageTransport
{
protected:
    void SetUp() override
    {
        m_core = &m_page.core();
        m_core->setMemberTracer(&m_names);
        m_browserId = m_core->openPage({QStringLiteral("sweep-view"), nullptr, {}, 2}, this);
        m_function = 1;
    }
    void TearDown() override
    {
        // The page still works after all that: a sound call answers as it should.
        const QJsonObject crypto =
            send(R"({"op":"bind","name":"Crypto"})", QStringLiteral("bind Crypto")).value("v").toObject();
        int encode = -1;
        for (const QJsonArray members = crypto.value(QStringLiteral("m")).toArray(); const QJsonValue& member : members)
            if (member.toArray().at(0) == QLatin1String("c64Encode"))
                encode = member.toArray().at(2).toInt();
        const QJsonObject answer =
            send(QByteArray(R"({"op":"call","obj":)") + QByteArray::number(crypto.value(QStringLiteral("id")).toInt()) +
                     R"(,"m":)" + QByteArray::number(encode) + R"(,"args":["abc"]})",
                 QStringLiteral("Crypto.c64Encode after the sweep"));
        EXPECT_EQ(answer.value(QStringLiteral("v"))
                      .toObject()
                      .value(QStringLiteral("v"))
                      .toObject()
                      .value(QStringLiteral("success")),
                  QJsonValue(true))
            << "the page stopped answering";
        m_core->closePage(m_browserId);
        pump();
        m_core->setMemberTracer(nullptr);
    }

    // Binds a top-level object and sweeps it, then the children found meanwhile.
    void sweepObject(const QString& name)
    {
        // The roads lead into the profile open now, the one the host must keep.
        const QString profile = dorodaz::KProfile::path();
        ASSERT_TRUE(sweep::prepareRoads(g_sandbox, profile));
        const QStringList guarded = sweep::guardedState(g_sandbox, profile);
        sweepAll(name);
        EXPECT_EQ(sweep::guardedState(g_sandbox, profile), guarded) << "a guarded place changed";
    }

    void sweepAll(const QString& name)
    {
        const QJsonObject bound =
            send(QByteArray(R"({"op":"bind","name":)") + sweep::text(name) + "}", QStringLiteral("bind ") + name);
        const QJsonObject object = bound.value(QStringLiteral("v")).toObject();
        ASSERT_EQ(object.value(QStringLiteral("$")), QStringLiteral("n")) << "binding " << name.toStdString();
        const int id = object.value(QStringLiteral("id")).toInt();
        // The object itself is among what the answer carried; the factories add its children.
        for (const Factory& factory : factories())
            if (name == QLatin1String(factory.object))
                callByName(id, QString::fromLatin1(factory.member), factory.args());
        while (!m_found.empty()) {
            const int child = m_found.front();
            m_found.erase(m_found.begin());
            sweepRecord(child);
        }
    }

private:
    const std::vector<MemberEntry>* members(int record) const
    {
        dorodaz::KScriptPage* page = m_core->page(m_browserId);
        dorodaz::KScriptPage::Record* r = page ? page->record(record) : nullptr;
        return r ? &r->members : nullptr;
    }
    QString className(int record) const
    {
        const auto* list = members(record);
        return list ? m_names.of(*list) : QString();
    }

    void sweepRecord(int record)
    {
        const auto* list = members(record);
        if (!list)
            return;                                     // the page let go of it meanwhile
        const std::vector<MemberEntry> entries = *list; // calls may add records
        const QString cls = m_names.of(entries);
        ++g_tally.objects;
        g_tally.classes.insert(cls);
        std::fprintf(stderr, "sweeping %s (%zu members)\n", qPrintable(cls), entries.size());
        const QStringList keys = m_keys.of(cls);
        const QByteArray self = QByteArray(R"({"$":"n","id":)") + QByteArray::number(record) + "}";
        for (const MemberEntry& entry : entries) {
            const QString member = cls + QLatin1Char('.') + QString::fromStdU16String(entry.name);
            if (kExcluded.count(member))
                continue;
            ++g_tally.members;
            if (entry.kind == MemberKind::Getter) {
                call(record, entry, {}, member);
                continue;
            }
            sweepMethod(record, entry, member, keys, self);
        }
    }

    void sweepMethod(int record, const MemberEntry& entry, const QString& member, const QStringList& keys,
                     const QByteArray& self)
    {
        const std::vector<sweep::Value> hostile = sweep::hostileValues(m_function++, self, g_sandbox);
        const std::size_t declared = entry.params.size();
        std::vector<QByteArray> sound;
        for (const MemberParam& param : entry.params)
            sound.push_back(soundValue(param.type));
        if (sound.empty())
            sound.push_back(sweep::text(g_file)); // members read more than they declare
        const auto join = [](const std::vector<QByteArray>& list) {
            QByteArray out;
            for (const QByteArray& item : list)
                out += (out.isEmpty() ? "" : ",") + item;
            return out;
        };

        call(record, entry, {}, member + QStringLiteral("()"));
        call(record, entry, join(sound), member + QStringLiteral("(sound)"));
        for (const sweep::Value& value : hostile) {
            const QString what = member + QStringLiteral(" with ") + QLatin1String(value.kind);
            // Every position at once, then each alone among sound arguments.
            call(record, entry, join(std::vector<QByteArray>(std::max<std::size_t>(declared, 1), value.wire)), what);
            for (std::size_t i = 0; declared > 1 && i < declared; ++i) {
                std::vector<QByteArray> args = sound;
                args[i] = value.wire;
                call(record, entry, join(args), what + QStringLiteral(" at %1").arg(i));
            }
        }
        // Too many arguments.
        std::vector<QByteArray> many = sound;
        for (int i = 0; i < 20; ++i)
            many.push_back(hostile[std::size_t(i) % hostile.size()].wire);
        call(record, entry, join(many), member + QStringLiteral(" with too many arguments"));

        // The class's option keys: all of them at once with each value, then each alone.
        if (keys.isEmpty())
            return;
        for (std::size_t position = 0; position < sound.size(); ++position) {
            const auto withOptions = [&](const QByteArray& options, const QString& what) {
                std::vector<QByteArray> args = sound;
                args[position] = options;
                call(record, entry, join(args), what);
            };
            for (const sweep::Value& value : hostile) {
                if (value.wire.size() < 4096) // a mebibyte for each key at once is not the point
                    withOptions(sweep::options(keys, {value.wire}),
                                member + QStringLiteral(" with every option as ") + QLatin1String(value.kind));
                if (!kPerKey.count(QLatin1String(value.kind)))
                    continue;
                for (const QString& key : keys)
                    withOptions(sweep::options({key}, {value.wire}),
                                member + QStringLiteral(" with option %1 as ").arg(key) + QLatin1String(value.kind));
            }
            // Sound values under every key, and every value kind spread over the keys.
            withOptions(sweep::options(keys, {sweep::text(g_file), "1", "true", R"({"$":"o","v":{}})", "[]"}),
                        member + QStringLiteral(" with mixed options"));
        }
    }

    QByteArray soundValue(std::uint32_t type) const
    {
        switch (type) {
        case VT_BSTR:
            return sweep::text(g_file);
        case VT_I4:
            return "1";
        case VT_BOOL:
            return "true";
        case VT_JSON:
            return R"({"$":"o","v":{}})";
        case VT_SAFEARRAY:
            return "[]";
        case VT_UNKNOWN:
            return QByteArray(R"({"$":"f","id":)") + QByteArray::number(m_function) + "}";
        default:
            return sweep::text(g_file);
        }
    }

    void callByName(int record, const QString& name, const QByteArray& args)
    {
        const auto* list = members(record);
        ASSERT_TRUE(list);
        for (const MemberEntry& entry : *list)
            if (QString::fromStdU16String(entry.name) == name) {
                // A copy: the call may add members to the table that `entry` lies in.
                const MemberEntry copy = entry; // NOLINT(performance-unnecessary-copy-initialization)
                const std::size_t before = m_found.size();
                call(record, copy, args, className(record) + QLatin1Char('.') + name + QStringLiteral(" (factory)"));
                if (m_found.size() == before)
                    std::fprintf(stderr, "%s.%s made no new child here\n", qPrintable(className(record)),
                                 qPrintable(name));
                return;
            }
        ADD_FAILURE() << "no member " << name.toStdString() << " to make a child with";
    }

    void call(int record, const MemberEntry& entry, const QByteArray& args, const QString& what)
    {
        const bool getter = entry.kind == MemberKind::Getter;
        QByteArray request = QByteArray(R"({"op":")") + (getter ? "get" : "call") + R"(","obj":)" +
                             QByteArray::number(record) + R"(,"m":)" + QByteArray::number(entry.id);
        if (!getter)
            request += R"(,"args":[)" + args + "]";
        request += "}";
        const QJsonObject answer = send(request, what);
        checkAnswer(answer, what);
        pump();
    }

    QJsonObject send(const QByteArray& request, const QString& what)
    {
        ++g_tally.calls;
        QElapsedTimer timer;
        timer.start();
        const QByteArray raw = m_core->handleMessage(m_browserId, request);
        if (timer.elapsed() > kSlowMs)
            ADD_FAILURE() << what.toStdString() << " took " << timer.elapsed() << " ms";
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(raw, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            ADD_FAILURE() << what.toStdString() << ": the answer is no JSON object: " << raw.left(200).toStdString();
            return {};
        }
        QJsonObject answer = document.object();
        collect(answer);
        return answer;
    }

    void post(const QByteArray& message) override { collect(QJsonDocument::fromJson(message).object()); }

    // A refusal of the core, an envelope, a promise, a native object or a plain value; never an
    // exception that escaped the member.
    void checkAnswer(const QJsonObject& answer, const QString& what)
    {
        if (answer.contains(QStringLiteral("e"))) {
            EXPECT_TRUE(answer.value(QStringLiteral("e")).isString()) << what.toStdString();
            ++g_tally.answers[QStringLiteral("refused by the core")];
            return;
        }
        EXPECT_TRUE(answer.contains(QStringLiteral("v"))) << what.toStdString() << ": no value";
        const QJsonValue value = answer.value(QStringLiteral("v"));
        const QJsonObject tagged = value.toObject();
        const QJsonObject envelope = tagged.value(QStringLiteral("v")).toObject();
        if (tagged.value(QStringLiteral("$")) == QLatin1String("o") && envelope.contains(QStringLiteral("success"))) {
            const QJsonValue success = envelope.value(QStringLiteral("success"));
            EXPECT_TRUE(success.isBool()) << what.toStdString();
            const QString msg = envelope.value(QStringLiteral("msg")).toString();
            EXPECT_FALSE(msg.startsWith(QLatin1String("internal error")))
                << what.toStdString() << ": " << msg.toStdString();
            if (!success.toBool()) {
                EXPECT_TRUE(envelope.value(QStringLiteral("code")).isDouble()) << what.toStdString() << ": no code";
            }
            ++g_tally.answers[success.toBool() ? QStringLiteral("succeeded") : QStringLiteral("failed")];
        } else {
            const QString shape = tagged.contains(QStringLiteral("$"))
                                      ? QStringLiteral("tagged ") + tagged.value(QStringLiteral("$")).toString()
                                      : QStringLiteral("plain value");
            ++g_tally.answers[shape];
            QString member = what.section(QStringLiteral(" with "), 0, 0);
            for (const char* suffix : {"()", "(sound)", " (factory)"})
                if (member.endsWith(QLatin1String(suffix)))
                    member.chop(int(qstrlen(suffix)));
            g_tally.plainMembers[shape].insert(member);
        }
    }

    // Native objects anywhere in a message are children to sweep, once per class.
    void collect(const QJsonValue& value)
    {
        if (value.isArray()) {
            for (const QJsonArray items = value.toArray(); const QJsonValue& item : items)
                collect(item);
            return;
        }
        if (!value.isObject())
            return;
        const QJsonObject o = value.toObject();
        if (o.value(QStringLiteral("$")) == QLatin1String("n") && o.contains(QStringLiteral("m"))) {
            const int id = o.value(QStringLiteral("id")).toInt();
            const QString cls = className(id);
            if (!cls.isEmpty() && m_swept.insert(cls).second)
                m_found.push_back(id);
        }
        for (const QJsonValue& item : o)
            collect(item);
    }

    static void pump()
    {
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }

    ScriptPage m_page;
    dorodaz::KScriptCore* m_core = nullptr;
    ClassNames m_names;
    std::int32_t m_browserId = 0;
    int m_function = 1;
    std::set<QString> m_swept;
    std::vector<int> m_found;
    const sweep::OptionKeys m_keys{QStringLiteral(DZ_SOURCE_DIR "/src")};
};

class SweepObject : public Sweep, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(SweepObject, everyMemberWithHostileArguments) { sweepObject(QString::fromLatin1(GetParam())); }

std::vector<const char*> objectNames()
{
    std::vector<const char*> names;
    for (const FactoryEntry& entry : objectFactories())
        names.push_back(entry.key);
    return names;
}

INSTANTIATE_TEST_SUITE_P(Export, SweepObject, ::testing::ValuesIn(objectNames()),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// What the sweep as a whole reached; every object of the export must be among it.
bool reportTally()
{
    std::fprintf(stderr, "swept %d objects of %zu classes, %d members, %d calls; %lld launches recorded\n",
                 g_tally.objects, g_tally.classes.size(), g_tally.members, g_tally.calls,
                 static_cast<long long>(g_launches.size()));
    for (const QString& cls : g_tally.classes)
        std::fprintf(stderr, "  %s\n", qPrintable(cls));
    for (const auto& [shape, count] : g_tally.answers)
        std::fprintf(stderr, "  answers %s: %d\n", qPrintable(shape), count);
    for (const auto& [shape, members] : g_tally.plainMembers)
        std::fprintf(stderr, "  %s from: %s\n", qPrintable(shape),
                     qPrintable(QStringList(members.begin(), members.end()).join(QStringLiteral(", "))));
    std::set<QString> missing;
    for (const FactoryEntry& entry : objectFactories())
        missing.insert(QStringLiteral("ZuvEvazedazo.") + QLatin1String(entry.key));
    for (const QString& cls : g_tally.classes)
        missing.erase(cls);
    for (const QString& cls : missing)
        std::fprintf(stderr, "never swept: %s\n", qPrintable(cls));
    return missing.empty();
}

// An unused loopback port: a server that took one and let it go.
quint16 unusedLoopbackPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        if (qstrcmp(argv[i], "--services") == 0)
            g_withServices = true;

    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    g_sandbox = sandbox.path();
    for (const char* folder : {"home", "tmp", "work", "profile", "config", "data", "cache", "runtime"})
        QDir(g_sandbox).mkpath(QLatin1String(folder));
    QFile::setPermissions(g_sandbox + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (g_sandbox + "/runtime").toUtf8());
    qputenv("HOME", (g_sandbox + "/home").toUtf8());
    qputenv("TMPDIR", (g_sandbox + "/tmp").toUtf8());
    qputenv("XDG_CONFIG_HOME", (g_sandbox + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (g_sandbox + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (g_sandbox + "/cache").toUtf8());
    qputenv("APPDATA", (g_sandbox + "/config").toUtf8());
    qputenv("LOCALAPPDATA", (g_sandbox + "/data").toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(g_sandbox + "/work");
    g_file = g_sandbox + "/work/file.txt";
    {
        QFile file(g_file);
        if (!file.open(QIODevice::WriteOnly) || file.write("sweep\n") != 6)
            return 1;
    }

    KCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);

    const auto record = [](const QString& program, const QStringList& arguments) {
        g_launches << (program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')));
    };
    dorodaz::setProcessStarter(record);
    win32::setLauncher([record](const QString& program, const QStringList& arguments, const QString&) {
        record(program, arguments);
        return true;
    });
    QNetworkProxy::setApplicationProxy(
        QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), unusedLoopbackPort()));
    DialogDismisser dismisser;

    dorodaz::KProfile::open(g_sandbox + "/profile");
    std::unique_ptr<dorodaz::host::KLocalServices> services;
    PlainViews views;
    if (g_withServices) {
        services = std::make_unique<dorodaz::host::KLocalServices>();
        KJsApiWebWidget::setViewProvider(&views);
    }
    int status = RUN_ALL_TESTS();
    // The windows pages opened stay until somebody closes them, as they would in the host; the
    // sweep closes what is left, so that the leak check sees only what nobody can close.
    QList<QPointer<QWidget>> windows;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parentWidget())
            windows << window;
    std::fprintf(stderr, "windows left open: %lld\n", static_cast<long long>(windows.size()));
    for (const QPointer<QWidget>& window : windows)
        delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Only a whole run has to reach everything.
    if (!reportTally() && ::testing::GTEST_FLAG(filter) == "*")
        status = 1;
    std::fprintf(stderr, "dialogs dismissed: %d\n", dismisser.dismissed);
    for (const QString& launch : g_launches)
        std::fprintf(stderr, "launch recorded: %s\n", qPrintable(launch));
    KJsApiWebWidget::setViewProvider(nullptr);
    services.reset();
    dorodaz::setProcessStarter({});
    win32::setLauncher({});
    return status;
}
