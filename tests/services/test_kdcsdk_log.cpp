/*
 * Covers two ways in which a page leaves records with the host: KDcSdk.postEvent for usage events
 * and the Log members for the log file. Events go to the global KDcInfoC instance, which is a
 * recorder in the fixture tests, absent in one test and the local file writer in another. Log
 * calls end up in logs/host.log under the page's profile, and the tests read that file back line
 * by line. Two things are checked for both: bad options write nothing, and text from a page cannot
 * break the rule of one record to a line.
 */
#include "dorodaz/logger.h"
#include "dorodaz/usage.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

namespace {

// pb holds the numeric value of the probability that was passed on.
struct RecordedEvent
{
    QString name;
    QHash<QString, QString> content;
    int pb;
};

// Keeps what the tests compare and drops the two unsigned arguments and the flag.
class RecordingUsage : public KDcInfoC
{
public:
    void postGeneralEvent(const QString& eventName, const QHash<QString, QString>& content, unsigned, unsigned,
                          KDcProbability probability, bool) override
    {
        events.push_back({eventName, content, int(probability)});
    }
    std::vector<RecordedEvent> events;
};

class KDcSdkTest : public ::testing::Test
{
protected:
    KDcSdkTest() { KDcInfoC::setInstance(&usage); }
    // Clears the global pointer before the members are destroyed, as it points at one of them.
    ~KDcSdkTest() override { KDcInfoC::setInstance(nullptr); }
    RecordingUsage usage;
    ScriptPage page;
};

} // namespace

TEST_F(KDcSdkTest, PostsTheContentAsTexts)
{
    const QJsonObject content{{"n", 5}, {"b", true}, {"s", "x"}, {"o", QJsonObject{}}};
    // pb is given as a text here and still arrives as the number 100.
    const QJsonObject options{{"eventName", "open"}, {"pb", "100"}, {"postContent", content}};
    EXPECT_EQ(page.call("KDcSdk.postEvent", {options}), ok());
    ASSERT_EQ(usage.events.size(), 1u);
    EXPECT_EQ(usage.events[0].name, "open");
    EXPECT_EQ(usage.events[0].pb, 100);
    // OLE turns a boolean into "-1" or "0" unless asked for words.
    const QHash<QString, QString> expected{{"n", "5"}, {"b", "-1"}, {"s", "x"}, {"o", ""}};
    EXPECT_EQ(usage.events[0].content, expected);
}

TEST_F(KDcSdkTest, ChecksInOrder)
{
    // The second case has both a bad pb and no content, and the answer is about the parameters, so
    // pb is checked before the content. A name that is missing is reported as such even when
    // everything else is in order.
    const struct
    {
        QJsonValue arg;
        QJsonObject answer;
    } cases[] = {
        {QJsonObject{{"pb", 1}, {"postContent", QJsonObject{}}}, failed(1, "empty event name")},
        {QJsonObject{{"eventName", "e"}, {"pb", 10}}, failed(1, "wrong parameters.")},
        {QJsonObject{{"eventName", "e"}}, failed(1, "empty post content")},
        {QJsonObject{{"eventName", "e"}, {"postContent", QJsonValue::Null}}, failed(1, "empty post content")},
        {"not an object", failed(1, "wrong parameters.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call("KDcSdk.postEvent", {c.arg}), c.answer) << c.answer["msg"].toString().toStdString();
    EXPECT_TRUE(usage.events.empty());
}

TEST_F(KDcSdkTest, ContentThatIsNoObjectPostsEmptyWithDefaultSampling)
{
    // The 7 is present, so it passes the check for empty content, but it has no members to turn
    // into fields. Without a pb the event is posted with 1.
    const QJsonObject options{{"eventName", "e"}, {"postContent", 7}};
    EXPECT_EQ(page.call("KDcSdk.postEvent", {options}), ok());
    ASSERT_EQ(usage.events.size(), 1u);
    EXPECT_TRUE(usage.events[0].content.isEmpty());
    EXPECT_EQ(usage.events[0].pb, 1);
}

TEST(KDcSdk, WithoutUsageReportingFails)
{
    // This test does without the fixture, so no instance is set when the event is posted.
    ScriptPage page;
    const QJsonObject options{{"eventName", "e"}, {"postContent", QJsonObject{}}};
    EXPECT_EQ(page.call("KDcSdk.postEvent", {options}), failed(3, "kdcinfo error"));
}

TEST(KDcSdk, LocalReportingKeepsALineAnEvent)
{
    ScriptPage page;
    KDcInfoCLocal local;
    KDcInfoC::setInstance(&local);
    page.call("KDcSdk.postEvent", {QJsonObject{{"eventName", "a\nb"}, {"postContent", QJsonObject{{"k", "v"}}}}});
    page.call("KDcSdk.postEvent", {QJsonObject{{"eventName", "c"}, {"postContent", QJsonObject{}}}});
    // The local writer is about to go out of scope, so it is unset first.
    KDcInfoC::setInstance(nullptr);
    QFile file(page.profile() + "/usage/events.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The event name contains a line break. It must be written as an escape, or this split would
    // give three pieces for the two events.
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains("\"event\":\"a\\nb\""));
    EXPECT_TRUE(lines[0].contains("\"k\":\"v\""));
}

TEST(Log, WritesOneEscapedLineAtItsLevel)
{
    ScriptPage page;
    EXPECT_EQ(page.call("Log.logInfo", {QJsonObject{{"moduleName", "page"}, {"logStr", "two\nlines"}}}), ok());
    EXPECT_EQ(page.call("Log.logWarning", {QJsonObject{{"moduleName", "page"}, {"logStr", " spaced "}}}), ok());
    QFile file(page.profile() + "/logs/host.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 3); // two lines and the end
    EXPECT_TRUE(lines[0].endsWith("INFO [page] two\\nlines")) << lines[0].toStdString();
    // There are two spaces after the bracket: the one that separates the fields and the first one
    // of the text, which is not trimmed.
    EXPECT_TRUE(lines[1].endsWith("WARN [page]  spaced ")) << lines[1].toStdString();
}

// Each record stays on one line whose fields a reader finds again: nothing a page writes starts a
// line, ends the module's brackets early or reaches a terminal as a control.
TEST(Log, EveryRecordKeepsItsLineAndFields)
{
    // Brackets are escaped in the module name only, as the third kind of case, a terminal
    // sequence, shows by keeping its "[". A backslash in the text is doubled, so a reader can tell
    // a typed \n from an escaped line break. The emoji is a complete surrogate pair and is written
    // as plain UTF-8.
    const struct
    {
        QString module;
        QString text;
        const char* written;
    } cases[] = {
        {"m] ERROR [host", "x", "INFO [m\\] ERROR \\[host] x"},
        {"a\nb", "c\r\nd", "INFO [a\\nb] c\\r\\nd"},
        {"m", QString::fromUtf16(u"one\0two", 7), "INFO [m] one\\u0000two"},
        {"m", QString::fromUtf16(u"\x1b[2J\v\f\t\x7f", 8), "INFO [m] \\u001b[2J\\u000b\\u000c\\t\\u007f"},
        {"m", QString::fromUtf16(u"a\u2028b\u2029c\u0085d", 7), "INFO [m] a\\u2028b\\u2029c\\u0085d"},
        {"m", QString::fromUtf16(u"\\n \U0001F600", 5), "INFO [m] \\\\n \xf0\x9f\x98\x80"},
    };
    ScriptPage page;
    for (const auto& c : cases)
        EXPECT_EQ(page.call("Log.logInfo", {QJsonObject{{"moduleName", c.module}, {"logStr", c.text}}}), ok());
    QFile file(page.profile() + "/logs/host.log");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // One piece more than there are records, for the empty rest after the last line break. More
    // pieces would mean that a text had started a line of its own.
    ASSERT_EQ(lines.size(), int(std::size(cases)) + 1);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_TRUE(lines[int(i)].endsWith(cases[i].written)) << lines[int(i)].toStdString();
    // A lone surrogate, which UTF-8 cannot carry, is kept as its escape.
    const QChar lone[] = {QChar(0xd800), QLatin1Char('.'), QChar(0xdc00)};
    // The dot keeps the two halves apart; side by side they would form a valid pair and need no
    // escape.
    EXPECT_TRUE(KxLoggerLite::formatLine(KxLoggerLite::Level::Info, "m", QString(lone, 3)).endsWith("\\ud800.\\udc00"));
}

// A record is bounded, and so is the file: past its bound it moves aside and a new one starts,
// with three older ones kept.
TEST(Log, RecordsAndFilesAreBounded)
{
    ScriptPage page;
    // Both fields are three times over the bound, to show that each is cut by itself: the whole
    // line stays below two fields plus 100 bytes for the rest.
    const QString huge(3 * KxLoggerLite::kMostField, QLatin1Char('x'));
    EXPECT_EQ(page.call("Log.logInfo", {QJsonObject{{"moduleName", huge}, {"logStr", huge}}}), ok());
    const QString path = page.profile() + "/logs/host.log";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray line = file.readAll();
    EXPECT_LT(line.size(), 2 * KxLoggerLite::kMostField + 100);
    // The cut text ends with its full length, so a reader can see how much is missing.
    EXPECT_TRUE(line.endsWith(QStringLiteral("\u2026 (%1 characters in all)\n").arg(huge.size()).toUtf8()));
    // The reader is closed before the writes that rotate the file, since an open handle can block
    // a rename on Windows.
    file.close();

    const QString record(KxLoggerLite::kMostField, QLatin1Char('r'));
    // Counts the fields alone, without the start of each line, so a file takes somewhat fewer
    // records than this. Five times as many therefore bring about several rotations.
    const int perFile = int(KxLoggerLite::kMostFile / KxLoggerLite::kMostField);
    for (int i = 0; i < 5 * perFile; ++i)
        KxLoggerLite::write(KxLoggerLite::Level::Info, QStringLiteral("m"), record);
    for (const QString& name : {path, path + ".1", path + ".2", path + ".3"}) {
        EXPECT_TRUE(QFile::exists(name)) << name.toStdString();
        EXPECT_LE(QFileInfo(name).size(), KxLoggerLite::kMostFile) << name.toStdString();
    }
    EXPECT_FALSE(QFile::exists(path + ".4"));
    // A file must be nearly full when it moves aside, within two records of its bound; moving it
    // too early would keep much less history than the four files can hold.
    EXPECT_GT(QFileInfo(path + ".1").size(), KxLoggerLite::kMostFile - qint64(2) * KxLoggerLite::kMostField);
}

TEST(Log, MissingPartsWriteNothing)
{
    ScriptPage page;
    // Covers an argument that is no object, an empty module name, a missing text and no argument
    // value at all, and all four get the same message.
    for (const QJsonValue& arg : {QJsonValue("text"), QJsonValue(QJsonObject{{"moduleName", ""}, {"logStr", "x"}}),
                                  QJsonValue(QJsonObject{{"moduleName", "m"}}), js::undefined()})
        EXPECT_EQ(page.call("Log.logInfo", {arg}), failed(1, "missing required parameters."));
    // The file must not even exist, so a refused call does not open the log, and neither does
    // setting up the page.
    EXPECT_FALSE(QFile::exists(page.profile() + "/logs/host.log"));
}
