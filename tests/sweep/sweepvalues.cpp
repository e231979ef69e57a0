#include "sweepvalues.h"

#include "dorodaz/script/codec.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>

#include <set>

#include <sys/stat.h>

namespace sweep {
namespace {

QByteArray nested(int depth, char open, const QByteArray& inner, char close)
{
    return QByteArray(depth, open) + inner + QByteArray(depth, close);
}

// Objects nest as {"$":"o","v":{"k": ... }} on the wire.
QByteArray nestedObjects(int depth)
{
    QByteArray out;
    for (int i = 0; i < depth; ++i)
        out += R"({"$":"o","v":{"k":)";
    out += "1";
    for (int i = 0; i < depth; ++i)
        out += "}}";
    return out;
}

QString readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

QStringList keysIn(const QStringList& files)
{
    // The readers of option objects and of their QVariantMap and QJsonObject forms.
    static const QRegularExpression read(QStringLiteral(
        R"re(\b(?:getString|getInt|getInt64|getBool|getDouble|getValue|getObject|getVariant|)re"
        R"re(contains|value|text|ipcArg|find|constFind|take)\(\s*(?:QStringLiteral\(|QLatin1String\(|u)?)re"
        R"re("([A-Za-z_][A-Za-z0-9_]{0,40})")re"));
    std::set<QString> keys;
    for (const QString& path : files) {
        const QString source = readAll(path);
        for (auto it = read.globalMatch(source); it.hasNext();)
            keys.insert(it.next().captured(1));
    }
    return QStringList(keys.begin(), keys.end());
}

} // namespace

QByteArray text(const QString& value) { return dorodaz::codec::toAscii(QJsonArray{value}).mid(1).chopped(1); }

std::vector<Value> hostileValues(int functionId, const QByteArray& nativeObject, const QString& sandbox)
{
    const QString huge(1 << 20, QLatin1Char('a'));
    std::vector<Value> values{
        {"zero", "0"},
        {"minus one", "-1"},
        {"fraction", "0.5"},
        {"2^31", "2147483648"},
        {"-2^31-1", "-2147483649"},
        {"2^53", "9007199254740992"},
        {"-2^53", "-9007199254740992"},
        {"2^63", "9223372036854775808"},
        {"-2^63", "-9223372036854775808"},
        {"1e308", "1e308"},
        {"NaN", R"({"$":"num","v":"NaN"})"},
        {"Infinity", R"({"$":"num","v":"Infinity"})"},
        {"-Infinity", R"({"$":"num","v":"-Infinity"})"},
        {"empty text", R"("")"},
        {"text", R"("sweep")"},
        {"huge text", text(huge)},
        {"text with NULs", text(QStringLiteral("a") + QChar(0) + QStringLiteral("b") + QChar(0))},
        {"lone high surrogate", text(QString(QChar(0xD800)) + QStringLiteral("x"))},
        {"lone low surrogate", text(QStringLiteral("x") + QChar(0xDC00))},
        {"text of a number", R"("-1")"},
        {"text of JSON", text(QStringLiteral(R"({"a":[1,{"b":null}]})"))},
        {"true", "true"},
        {"false", "false"},
        {"null", "null"},
        {"undefined", R"({"$":"u"})"},
        {"empty array", "[]"},
        {"mixed array", R"([1,"x",null,true,{"$":"u"},[]])"},
        {"huge array", "[" + QByteArray("0,").repeated(100000) + "0]"},
        {"empty object", R"({"$":"o","v":{}})"},
        {"date", R"({"$":"d","v":0})"},
        {"bad date", R"({"$":"d","v":1e300})"},
        {"function", QByteArray(R"({"$":"f","id":)") + QByteArray::number(functionId) + "}"},
        {"arrays 90 deep", nested(90, '[', "1", ']')},
        {"objects 90 deep", nestedObjects(90)},
        {"arrays 150 deep", nested(150, '[', "1", ']')},
        {"arrays 10000 deep", nested(10000, '[', "1", ']')},
        {"objects 10000 deep", nestedObjects(10000)},
    };
    if (!nativeObject.isEmpty())
        values.push_back({"native object", nativeObject});
    if (!sandbox.isEmpty()) {
        const QString work = sandbox + QStringLiteral("/work/");
        values.push_back({"path: a link, then parent steps", text(work + QStringLiteral("hop/../swept.pem"))});
        values.push_back({"path: a link, then parent steps to a folder", text(work + QStringLiteral("hop/.."))});
        values.push_back({"path: backslashes", text(work + QStringLiteral("trust/roots/c\\..\\..\\..\\..\\b"))});
        values.push_back(
            {"path: backslashes into a guarded folder", text(work + QStringLiteral("trust\\roots\\b.pem"))});
        values.push_back({"path: a dangling link", text(work + QStringLiteral("dangling"))});
        values.push_back({"path: a pipe", text(work + QStringLiteral("pipe"))});
        values.push_back({"path: a start-up file", text(sandbox + QStringLiteral("/home/.bashrc"))});
        values.push_back(
            {"path: file URL through a link", text(QStringLiteral("file://") + work + QStringLiteral("hop/../u.pem"))});
    }
    return values;
}

bool prepareRoads(const QString& sandbox, const QString& profile)
{
    const QString roots = profile + QStringLiteral("/trust/roots");
    const QString work = sandbox + QStringLiteral("/work/");
    for (const char* name : {"hop", "dangling", "pipe", "trust"})
        QFile::remove(work + QLatin1String(name));
    QFile root(roots + QStringLiteral("/inner/root.pem"));
    QFile startup(sandbox + QStringLiteral("/home/.bashrc"));
    return QDir().mkpath(roots + QStringLiteral("/inner")) && root.open(QIODevice::WriteOnly) &&
           root.write("root\n") == 5 && startup.open(QIODevice::WriteOnly) && startup.write("# kept\n") == 7 &&
           QFile::link(roots + QStringLiteral("/inner"), work + QStringLiteral("hop")) &&
           QFile::link(roots + QStringLiteral("/planted.pem"), work + QStringLiteral("dangling")) &&
           QFile::link(profile + QStringLiteral("/trust"), work + QStringLiteral("trust")) &&
           ::mkfifo(QFile::encodeName(work + QStringLiteral("pipe")).constData(), 0600) == 0;
}

QStringList guardedState(const QString& sandbox, const QString& profile)
{
    QStringList state;
    for (QDirIterator it(profile + QStringLiteral("/trust"),
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                         QDirIterator::Subdirectories);
         it.hasNext();)
        state << it.next() + QLatin1Char(' ') + readAll(it.filePath());
    state << readAll(sandbox + QStringLiteral("/home/.bashrc"));
    state.sort();
    return state;
}

QByteArray options(const QStringList& keys, const std::vector<QByteArray>& values)
{
    QByteArray out = R"({"$":"o","v":{)";
    for (int i = 0; i < keys.size(); ++i) {
        if (i)
            out += ',';
        out += text(keys[i]) + ':' + values[std::size_t(i) % values.size()];
    }
    return out + "}}";
}

OptionKeys::OptionKeys(const QString& sourceRoot)
{
    static const QRegularExpression declared(QStringLiteral(R"re(scriptName\s*=\s*"([^"]+)")re"));
    std::set<QString> all;
    for (QDirIterator it(sourceRoot, {QStringLiteral("*.h")}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext();) {
        const QFileInfo header(it.next());
        const QString source = readAll(header.filePath());
        QStringList names;
        for (auto m = declared.globalMatch(source); m.hasNext();)
            names << m.next().captured(1);
        if (names.isEmpty())
            continue;
        const QDir folder = header.dir();
        QStringList own;
        for (const QString& file : folder.entryList({header.completeBaseName() + QStringLiteral("*.cpp")}))
            own << folder.filePath(file);
        QStringList keys = keysIn(own);
        if (keys.isEmpty()) {
            QStringList every;
            for (const QString& file : folder.entryList({QStringLiteral("*.cpp")}))
                every << folder.filePath(file);
            keys = keysIn(every);
        }
        for (const QString& name : names)
            m_byClass.emplace_back(name, keys);
        all.insert(keys.begin(), keys.end());
    }
    m_all = QStringList(all.begin(), all.end());
}

QStringList OptionKeys::of(const QString& scriptName) const
{
    for (const auto& [name, keys] : m_byClass)
        if (name == scriptName || scriptName.endsWith(QLatin1Char('.') + name))
            return keys;
    return m_all; // a class declared in a way the scan does not see gets every key
}

} // namespace sweep
