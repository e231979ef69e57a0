/*
 * Each test gets a fresh profile, opened before its body runs, so the store calls work on a
 * database in that test's temporary folder. One test plants a broken database first, one passes
 * callbacks and waits for their reports, and one reads back what a killed child process left.
 * Reports travel from remember() to the tests through the global g_reports, which has to be
 * cleared before the first flush.
 */
#include "dorodaz/profile.h"
#include "qmr/kcc.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>

#include <set>

namespace {

class KccTest : public ::testing::Test
{
protected:
    // Members are built before this body runs, so the temporary folder already exists although it
    // is declared below.
    KccTest() { dorodaz::KProfile::open(profile.path()); }
    QString file(const QString& name = QStringLiteral("kcc.db")) const { return profile.path() + "/qmr/" + name; }
    QTemporaryDir profile;
};

struct Report
{
    bool ok;
    QString key;
    QVariant value;
    QMap<QString, QVariant> record;
};
std::vector<Report> g_reports;
void remember(bool ok, const QString& key, const QVariant& value, const QMap<QString, QVariant>& record)
{
    g_reports.push_back({ok, key, value, record});
}

} // namespace

TEST_F(KccTest, ADamagedFileIsSetAsideAndANewOneStarted)
{
    QDir().mkpath(profile.path() + "/qmr");
    QFile damaged(file());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    damaged.write(QByteArray(8192, 'x'));
    damaged.close();

    EXPECT_TRUE(qmr::kcc::setValue("k", 1));
    EXPECT_EQ(qmr::kcc::value("k", 0), QVariant(1));
    QFile aside(file("kcc.db.damaged"));
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), QByteArray(8192, 'x'));
}

TEST_F(KccTest, FlushesReportOnceOnTheEventLoopWithTheirRecord)
{
    g_reports.clear();
    const QMap<QString, QVariant> record{{"id", 7}};
    EXPECT_TRUE(qmr::kcc::flushWrite("k", QVariantList{1, "a"}, &remember, record, {0, "u"}));
    EXPECT_TRUE(qmr::kcc::flushRemove("missing", &remember, record));
    // A report made inside either call would already be in the list here.
    EXPECT_TRUE(g_reports.empty());
    ASSERT_TRUE(ScriptPage::waitFor([] { return g_reports.size() == 2; }));
    EXPECT_TRUE(g_reports[0].ok);
    EXPECT_EQ(g_reports[0].value, QVariant(QVariantList{1, "a"}));
    EXPECT_EQ(g_reports[0].record, record);
    EXPECT_TRUE(g_reports[1].ok) << "removing nothing is no failed write";
    EXPECT_FALSE(g_reports[1].value.isValid());
    EXPECT_EQ(qmr::kcc::flushRead("k", 0, {0, "u"}), QVariant(QVariantList{1, "a"}));
    EXPECT_FALSE(qmr::kcc::flushWrite("", 1, &remember, record));
}

// A writer killed in the middle of its writes leaves every key with a value it wrote whole.
TEST_F(KccTest, AKillMidWriteLosesNoEarlierValue)
{
    constexpr int keys = 200;
    QProcess writer;
    writer.start(QStringLiteral(DZ_KCC_WRITER), {profile.path(), QString::number(keys)});
    ASSERT_TRUE(writer.waitForStarted());
    int committed = 0;
    // Draining every buffered line can carry the count past 3; a ten-second silence or an early
    // exit ends the loop and fails the check below.
    while (committed < 3 && writer.waitForReadyRead(10000))
        while (writer.canReadLine())
            committed = writer.readLine().trimmed().toInt();
    ASSERT_GE(committed, 3);
    writer.kill(); // SIGKILL, somewhere inside a later round
    writer.waitForFinished();

    std::set<int> rounds;
    for (int i = 0; i < keys; ++i) {
        const QVariantList value = qmr::kcc::value(QStringLiteral("k%1").arg(i), {}).toList();
        ASSERT_EQ(value.size(), 2) << i;
        EXPECT_EQ(value[1].toString().size(), 200);
        rounds.insert(value[0].toInt());
    }
    // Rounds write keys in order, so a kill in round 5 leaves 5 in the first keys and 4 in the
    // rest: lowest 4, highest 5. The lowest may exceed the last line read, since later rounds can
    // finish before the kill.
    EXPECT_GE(*rounds.begin(), committed) << "nothing older than the last committed round";
    EXPECT_LE(*rounds.rbegin() - *rounds.begin(), 1);
    EXPECT_FALSE(QFile::exists(file("kcc.db.damaged")));
}
