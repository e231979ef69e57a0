/*
 * Exercises the ConfigCenter members from a script page's side and compares each answer with the
 * envelopes ok() and failed() build. Calls go through one ScriptPage per test, and the values end
 * up in qmr/kcc.db under that page's profile, which two tests also reach by path to block or lock
 * it. A plain call has its whole result in the answer, while a flush with a function also reports
 * later, so those tests wait with ScriptPage::waitFor before looking at page.calls. A key that
 * holds nothing reads as ok(true), which the tests use as their sign of absence.
 */
#include "dorodaz/profile.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSqlDatabase>
#include <QSqlQuery>

namespace {

QJsonObject opts(std::initializer_list<std::pair<QString, QJsonValue>> entries)
{
    QJsonObject o;
    for (const auto& [key, value] : entries)
        o.insert(key, value);
    return o;
}

class ConfigCenterTest : public ::testing::Test
{
protected:
    // Always sends userId, as an empty text when no user is named, so the calls without a user
    // exercise that form and not a missing member.
    QJsonValue set(const QString& key, const QJsonValue& value, const QString& user = {})
    {
        return page.call("ConfigCenter.setValue", {opts({{"key", key}, {"value", value}, {"userId", user}})});
    }
    // Sends no defaultValue, so an absent key answers ok(true). A stored true would look the same,
    // which is why the tests store other values when they need to tell the two apart.
    QJsonValue get(const QString& key, const QString& user = {})
    {
        return page.call("ConfigCenter.value", {opts({{"key", key}, {"userId", user}})});
    }
    ScriptPage page;
};

} // namespace

TEST_F(ConfigCenterTest, ValuesKeepTheirTypesAcrossAReopenedStore)
{
    const QJsonArray list{1, "two", QJsonArray{3.5}, QJsonObject{{"k", false}}};
    const QJsonObject object{{"n", 7}, {"s", "text"}, {"l", QJsonArray{true, "x"}}, {"o", QJsonObject{{"d", 0.25}}}};
    // false, 0 and the empty text are here because a store that confuses a falsy value with a
    // missing one would answer true for them. No entry is true itself, since that could not be
    // told from absence.
    const std::pair<const char*, QJsonValue> values[] = {
        {"bool", false}, {"int", 0}, {"double", 2.5}, {"big", 1e12}, {"text", ""}, {"list", list}, {"map", object},
    };
    for (const auto& [key, value] : values)
        EXPECT_EQ(set(key, value), ok(true)) << key;

    // Opening another profile and coming back reopens the file.
    QTemporaryDir other;
    // The values must survive in the file: once another profile is open, a correct answer can no
    // longer come from what the first store held in memory.
    dorodaz::KProfile::open(other.path());
    EXPECT_EQ(get("int"), ok(true)) << "a fresh profile holds nothing";
    dorodaz::KProfile::open(page.profile());
    for (const auto& [key, value] : values)
        EXPECT_EQ(get(key), ok(value)) << key;
    EXPECT_TRUE(QFile::exists(page.profile() + "/qmr/kcc.db"));
}

TEST_F(ConfigCenterTest, DefaultValues)
{
    // A null or undefined default counts as none given and leaves the answer at true, whereas
    // false is a real default and comes back as false. The last case has both a stored value and a
    // default, and the stored one wins.
    const struct
    {
        QJsonObject options;
        QJsonValue data;
    } cases[] = {
        {opts({{"key", "none"}}), true},
        {opts({{"key", "none"}, {"defaultValue", QJsonValue::Null}}), true},
        {opts({{"key", "none"}, {"defaultValue", js::undefined()}}), true},
        {opts({{"key", "none"}, {"defaultValue", false}}), false},
        {opts({{"key", "none"}, {"defaultValue", QJsonArray{1, 2}}}), QJsonArray{1, 2}},
        {opts({{"key", "stored"}, {"defaultValue", false}}), "text"},
    };
    set("stored", "text");
    // flushRead gets the same options as value and must give the same answer at once, in its
    // return value.
    for (const auto& c : cases) {
        EXPECT_EQ(page.call("ConfigCenter.value", {c.options}), ok(c.data));
        EXPECT_EQ(page.call("ConfigCenter.flushRead", {c.options}), ok(c.data));
    }
}

TEST_F(ConfigCenterTest, UsersAreKeptApart)
{
    set("k", "nobody");
    set("k", "alice", "alice");
    set("k", "bob", "bob");
    // The entry without a user is a separate one: the later writes for alice and bob under the
    // same key did not replace it.
    EXPECT_EQ(get("k"), ok("nobody"));
    EXPECT_EQ(get("k", "alice"), ok("alice"));
    EXPECT_EQ(get("k", "bob"), ok("bob"));
    EXPECT_EQ(page.call("ConfigCenter.remove", {opts({{"key", "k"}, {"userId", "alice"}})}), ok(true));
    // The removed entry does not fall back to the one stored without a user, which would have
    // answered "nobody".
    EXPECT_EQ(get("k", "alice"), ok(true));
    EXPECT_EQ(get("k", "bob"), ok("bob"));
}

TEST_F(ConfigCenterTest, RemoveAnswersWhetherThereWasAValue)
{
    set("k", 1);
    EXPECT_EQ(page.call("ConfigCenter.remove", {opts({{"key", "k"}})}), ok(true));
    // The answer tells whether something was removed, so repeating the same call turns true into
    // false and is not an error.
    EXPECT_EQ(page.call("ConfigCenter.remove", {opts({{"key", "k"}})}), ok(false));
    EXPECT_EQ(get("k"), ok(true));
}

TEST_F(ConfigCenterTest, RefusesBadOptionsWithoutTouchingTheStore)
{
    // Carries a value but an empty key, so a refusal can only be due to the key. It serves both
    // setValue and flushWrite.
    const QJsonObject valued = opts({{"key", ""}, {"value", 1}});
    const struct
    {
        const char* member;
        QJsonArray args;
        QJsonObject answer;
    } cases[] = {
        {"setValue", {"not an object"}, failed(1, "wrong parameters.")},
        {"value", {}, failed(1, "wrong parameters.")},
        {"flushWrite", {7}, failed(1, "wrong parameters.")},
        {"setValue", {valued}, failed(1, "missing required parameters.")},
        {"setValue", {opts({{"key", "k"}})}, failed(1, "missing required parameters.")},
        {"setValue", {opts({{"key", "k"}, {"value", QJsonValue::Null}})}, failed(1, "missing required parameters.")},
        {"value", {opts({{"key", ""}})}, failed(1, "missing required parameters.")},
        {"flushRead", {opts({})}, failed(1, "missing required parameters.")},
        {"remove", {opts({{"userId", "u"}})}, failed(1, "missing required parameters.")},
        {"flushWrite", {valued}, failed(1, "missing required parameters.")},
        {"flushWrite", {opts({{"key", "k"}, {"value", js::undefined()}})}, failed(1, "missing required parameters.")},
        {"flushRemove", {opts({{"key", ""}})}, failed(1, "missing required parameters.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call(QStringLiteral("ConfigCenter.") + c.member, c.args), c.answer) << c.member;
    // Several refused writes above name the key "k", so its absence here shows that none of them
    // left an entry behind.
    EXPECT_EQ(get("k"), ok(true));
}

TEST_F(ConfigCenterTest, FlushWriteReportsOnceAfterTheAnswer)
{
    const auto done = page.function();
    EXPECT_EQ(page.call("ConfigCenter.flushWrite", {opts({{"key", "k"}, {"value", QJsonArray{1, "a"}}}), done}),
              ok(true));
    EXPECT_TRUE(page.calls(done).empty()) << "the report comes after the call";
    // This has to be an ASSERT: going on without a report would call front() on an empty list
    // below.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(done).empty(); }));
    const QJsonObject report{{"key", "k"}, {"ok", true}, {"value", QJsonArray{1, "a"}}};
    EXPECT_EQ(page.calls(done).front(), QJsonArray{report});
    // The condition never holds, so this just lets the time pass in which a second report could
    // turn up.
    ScriptPage::waitFor([] { return false; }, 100);
    EXPECT_EQ(page.calls(done).size(), 1u);
    EXPECT_EQ(get("k"), ok(QJsonArray{1, "a"}));
    // The order matters: the get above is the call whose answer tells the page of the release, so
    // this check cannot move before it.
    EXPECT_TRUE(page.released(done)) << "the page hears of it with its next answer";
}

TEST_F(ConfigCenterTest, FlushRemoveReportsTheRemovedValue)
{
    set("k", "gone", "u");
    const auto done = page.function();
    EXPECT_EQ(page.call("ConfigCenter.flushRemove", {opts({{"key", "k"}, {"userId", "u"}}), done}), ok(true));
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(done).empty(); }));
    // The report carries the value as it was before the removal. It names the key but not the
    // user, so a page that flushes one key for two users cannot tell the reports apart by their
    // content.
    EXPECT_EQ(page.calls(done).front(), QJsonArray{QJsonObject({{"key", "k"}, {"ok", true}, {"value", "gone"}})});
    EXPECT_EQ(get("k", "u"), ok(true));
}

TEST_F(ConfigCenterTest, FlushWithoutAFunctionStillWrites)
{
    // A second argument that is no function is ignored and does not make the call fail. The value
    // is readable right after, with no wait between the two calls.
    EXPECT_EQ(page.call("ConfigCenter.flushWrite", {opts({{"key", "k"}, {"value", 5}}), "no function"}), ok(true));
    EXPECT_EQ(get("k"), ok(5));
}

TEST_F(ConfigCenterTest, AFlushWhosePageHasGoneCallsNothing)
{
    const auto done = page.function();
    EXPECT_EQ(page.call("ConfigCenter.flushWrite", {opts({{"key", "k"}, {"value", 5}}), done}), ok(true));
    // Closing comes straight after the answer, while the report is still due. The wait that
    // follows gives it the time in which it would have arrived.
    page.close();
    ScriptPage::waitFor([] { return false; }, 100);
    EXPECT_TRUE(page.calls(done).empty());
}

TEST_F(ConfigCenterTest, AStoreThatCannotOpenRefusesAndReleasesTheFunction)
{
    // mkpath makes a directory where the database file belongs, so SQLite cannot open it.
    QDir().mkpath(page.profile() + "/qmr/kcc.db"); // something in the way that is no damaged file
    const auto done = page.function();
    // With no store the flush is refused in its answer, so no report follows and the function is
    // released at once, with no later call needed to learn of it.
    EXPECT_EQ(page.call("ConfigCenter.flushWrite", {opts({{"key", "k"}, {"value", 5}}), done}), ok(false));
    EXPECT_TRUE(page.released(done));
    EXPECT_EQ(page.call("ConfigCenter.flushRemove", {opts({{"key", "k"}}), page.function()}), ok(false));
    EXPECT_EQ(set("k", 1), ok(false));
    // A read does not show the failure: it answers as for a missing key.
    EXPECT_EQ(get("k"), ok(true));
    ScriptPage::waitFor([] { return false; }, 100);
    EXPECT_TRUE(page.calls(done).empty());
    // The obstacle must still be there, which shows that the store neither deleted nor moved what
    // it could not open.
    EXPECT_TRUE(QFileInfo(page.profile() + "/qmr/kcc.db").isDir());
}

// Another process holds the store's write lock for longer than the store waits.
TEST_F(ConfigCenterTest, AWriteThatFailsIsReportedNotOk)
{
    // Writing first creates the database that the second connection will lock, and leaves a value
    // to compare with at the end.
    EXPECT_EQ(set("k", "before"), ok(true));
    {
        // The inner scope ends the query and the connection handle before removeDatabase runs; Qt
        // warns that the connection is still in use if a handle outlives it.
        QSqlDatabase locker = QSqlDatabase::addDatabase("QSQLITE", "locker");
        locker.setDatabaseName(page.profile() + "/qmr/kcc.db");
        ASSERT_TRUE(locker.open());
        QSqlQuery lock(locker);
        // An exclusive transaction takes the lock at once, before any statement writes, so the
        // store's own write finds the database busy.
        ASSERT_TRUE(lock.exec("BEGIN EXCLUSIVE"));
        const auto done = page.function();
        // The answer only says that the flush was accepted. That the write failed is told by the
        // report alone, through ok being false, and its value is the one that was asked for, not
        // the one still stored.
        EXPECT_EQ(page.call("ConfigCenter.flushWrite", {opts({{"key", "k"}, {"value", "after"}}), done}), ok(true));
        ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(done).empty(); }));
        EXPECT_EQ(page.calls(done).front(), QJsonArray{QJsonObject({{"key", "k"}, {"ok", false}, {"value", "after"}})});
        // The lock has to be gone before the last get, or that read would meet a locked database
        // as well.
        lock.exec("ROLLBACK");
        locker.close();
    }
    QSqlDatabase::removeDatabase("locker");
    EXPECT_EQ(get("k"), ok("before"));
}

// An entry and the whole store have a bound: a write past either is refused and says why, as a
// flush is; what was there stays, a removal makes room, and a store opened again counts the same.
TEST_F(ConfigCenterTest, AnEntryAndTheStoreAreBounded)
{
    // The size counts more than the characters: 1000000 of them take 2000000 bytes, two each, and
    // 12 more are added, which is how the message comes to 2000012.
    const QString entry = "value too large: an entry may take 1048576 bytes, this one 2000012";
    EXPECT_EQ(set("big", QString(1000000, 'x')), failed(1, entry));
    const auto done = page.function();
    EXPECT_EQ(page.call("ConfigCenter.flushWrite", {opts({{"key", "big"}, {"value", QString(1000000, 'x')}}), done}),
              failed(1, entry));
    EXPECT_EQ(get("big"), ok(true)) << "nothing was written";

    // Each of these takes just under a mebibyte; sixteen fill the store.
    const QString large(500000, 'y');
    // Each value of 500000 characters counts for about 1000000 bytes, below the entry bound of
    // 1048576. Sixteen come to about 16000000, which leaves some 777000 of the 16777216, too
    // little for a seventeenth.
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(set(QString::number(i), large), ok(true)) << i;
    const QJsonObject full = failed(1, "the store is full: it holds at most 16777216 bytes");
    EXPECT_EQ(set("one more", large), full);
    // The new value is one character longer, so the store grows by two bytes and still fits. If
    // the old entry went on counting, this write would need a million bytes more and be refused.
    EXPECT_EQ(set("0", large + "z"), ok(true)) << "an entry that replaces another counts once";
    EXPECT_EQ(page.call("ConfigCenter.remove", {opts({{"key", "1"}})}), ok(true));
    EXPECT_EQ(set("one more", large), ok(true)) << "a removal makes room";
    EXPECT_EQ(set("and another", large), full);

    QTemporaryDir other;
    dorodaz::KProfile::open(other.path());
    EXPECT_EQ(set("and another", large), ok(true)) << "another profile's store is empty";
    dorodaz::KProfile::open(page.profile());
    // The total must be taken from the file on opening. A count that began at zero again would let
    // this write through.
    EXPECT_EQ(set("and another", large), full) << "the store opened again counts what it holds";
    EXPECT_EQ(get("one more"), ok(large));
}
