#include "dorodaz/profile.h"
#include "qmr/kcc.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

namespace {

class KccTest : public ::testing::Test
{
protected:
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
