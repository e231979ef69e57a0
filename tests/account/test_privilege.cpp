#include "fakeaccountsdk.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

namespace {

const QStringList kQueries{"getPrivilegeInfo",   "getMerchandises",      "getPrivilegeInfoAsync",
                           "getPrivilegeDetail", "listUserConsumedFlow", "listPrivilegeConsumedFlow"};
const QDateTime kTime = QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC);

class PrivilegeTest : public ::testing::Test
{
protected:
    PrivilegeTest()
    {
        sdk.account.privileges.insert("p2", {"p2", true, 20, 5, kTime});
        sdk.account.privileges.insert("p1", {"p1", false, 10, 1, kTime});
        privilege = page.get(page.bind("Account"), "Privilege");
    }

    QJsonValue call(const QString& member, const QJsonArray& args = {}) { return page.callOn(privilege, member, args); }
    // A promise member's promise, answered by the SDK.
    ScriptPage::Settled answered(const QString& member, const QJsonArray& args)
    {
        const QJsonValue promise = call(member, args);
        sdk.account.answerPending();
        return page.await(promise);
    }

    FakeAccountSdk sdk;
    ScriptPage page;
    QJsonValue privilege;
};

void expectRejected(const ScriptPage::Settled& settled, const QString& message)
{
    EXPECT_FALSE(settled.fulfilled);
    EXPECT_EQ(settled.value, message);
}

} // namespace

TEST_F(PrivilegeTest, IsOneObjectWithItsMembers)
{
    EXPECT_EQ(page.members(privilege),
              QStringList({"addPrivilegeListener", "removePrivilegeListener", "addPrivilegeDetailListener",
                           "removePrivilegeDetailListener"}) +
                  kQueries +
                  QStringList({"addEventListener", "removeEventListener", "dispatchEvent", "getAllEventInfo"}));
    const QJsonValue again = page.get(page.bind("Account"), "Privilege");
    EXPECT_EQ(again.toObject()["id"], privilege.toObject()["id"]);
}

TEST_F(PrivilegeTest, PrivilegeInfoNeedsIds)
{
    const struct
    {
        QJsonValue options;
        QJsonObject answer;
    } cases[] = {
        {QJsonObject{}, failed(1, "missing required parameters.")},
        {QJsonObject{{"privilege_ids", QJsonValue::Null}}, failed(1, "missing required parameters.")},
        {"not an object", failed(1, "missing required parameters.")},
        {QJsonObject{{"privilege_ids", QJsonArray{}}}, failed(3, "Privilege ids list is empty.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call("getPrivilegeInfo", {c.options}), c.answer);
    EXPECT_TRUE(sdk.account.askedIds.isEmpty());
}

TEST_F(PrivilegeTest, SyncAndAsyncInfoNameTheirKeysDifferently)
{
    EXPECT_EQ(call("getPrivilegeInfo", {QJsonObject{{"privilege_ids", "p1"}}}),
              ok(QJsonArray{QJsonObject{{"id", "p1"}, {"value", 10}, {"expireTime", 1800000000}},
                            QJsonObject{{"id", "p2"}, {"value", 20}, {"expireTime", 1800000000}}}));
    EXPECT_EQ(sdk.account.askedIds, QStringList{"p1"});

    const auto settled = answered("getPrivilegeInfoAsync", {QJsonObject{{"privilege_ids", QJsonArray{"p1", 2}}}});
    EXPECT_EQ(sdk.account.askedIds, QStringList({"p1", "2"}));
    ASSERT_TRUE(settled.fulfilled);
    EXPECT_EQ(
        settled.value.toArray()[1],
        (QJsonObject{
            {"id", "p2"}, {"value", 20}, {"expire_time", 1800000000}, {"consumed", 5}, {"cache_available", true}}));
}

TEST_F(PrivilegeTest, AsyncInfoRejectsAnEmptyListButAnswersMissingIdsAtOnce)
{
    expectRejected(page.await(call("getPrivilegeInfoAsync", {QJsonObject{{"privilege_ids", QJsonArray{}}}})),
                   "Privilege ids list is empty.");
    EXPECT_EQ(call("getPrivilegeInfoAsync", {QJsonObject{}}), failed(1, "missing required parameters."));
    EXPECT_TRUE(sdk.account.pending.empty());
}

TEST_F(PrivilegeTest, MerchandisesWithTheirTimes)
{
    sdk.account.merchandises.serverTime = kTime;
    sdk.account.merchandises.merchandises = {{"sku", "member", "Gold", kTime.addSecs(-10), kTime.addSecs(10)}};
    EXPECT_EQ(call("getMerchandises"),
              ok(QJsonObject{{"server_time", 1800000000},
                             {"merchandises", QJsonArray{QJsonObject{{"sku_key", "sku"},
                                                                     {"type", "member"},
                                                                     {"name", "Gold"},
                                                                     {"effect_time", 1799999990},
                                                                     {"expire_time", 1800000010}}}}}));
}

TEST_F(PrivilegeTest, DetailTakesOneIdAndResolvesWhateverTheStatus)
{
    expectRejected(page.await(call("getPrivilegeDetail", {QJsonObject{{"privilege_ids", QJsonArray{"p1"}}}})),
                   "missing required parameters.");
    sdk.account.status = plovane::PrivilegeStatus::BadRequest;
    sdk.account.details = {{"p1", "k", "member", "Gold", "note", 10, 2, kTime, kTime.addSecs(1)}};
    const auto settled = answered("getPrivilegeDetail", {QJsonObject{{"privilege_ids", "p1"}}});
    EXPECT_EQ(sdk.account.lastDetailId, "p1");
    ASSERT_TRUE(settled.fulfilled);
    EXPECT_EQ(settled.value, (QJsonArray{QJsonObject{{"privilege_id", "p1"},
                                                     {"purchase_key", "k"},
                                                     {"purchase_type", "member"},
                                                     {"merchandise_name", "Gold"},
                                                     {"value", 10},
                                                     {"consumed", 2},
                                                     {"create_time", 1800000000},
                                                     {"expire_time", 1800000001}}}));
}

TEST_F(PrivilegeTest, PrivilegeFlowSendsTextsAndJoinsTheIds)
{
    sdk.account.flowAnswer = QJsonObject{
        {"data", QJsonArray{QJsonObject{{"flow_id", 9}, {"privilege_id", "p1"}, {"consumed", 3}, {"channel", "7"}},
                            QJsonObject{{"privilege_id", 5}}}}};
    const auto settled =
        answered("listPrivilegeConsumedFlow", {QJsonObject{{"privilege_ids", QJsonArray{"p1", "p2"}}, {"page", 1}}});
    EXPECT_EQ(sdk.account.lastBody, (QVariantMap{{"privilege_ids", "p1,p2"}, {"page", "1"}}));
    const QJsonObject zeros{{"flow_id", 0},        {"privilege_id", ""}, {"consumed", 0}, {"create_time", 0},
                            {"client_version", 0}, {"channel", 0},       {"source", 0}};
    QJsonObject first = zeros;
    first["flow_id"] = 9;
    first["privilege_id"] = "p1";
    first["consumed"] = 3;
    first["channel"] = 7;
    EXPECT_EQ(settled.value, (QJsonObject{{"status", 0}, {"data", QJsonArray{first, zeros}}}));

    answered("listPrivilegeConsumedFlow", {QJsonObject{{"page", 2}}});
    EXPECT_EQ(sdk.account.lastBody, (QVariantMap{{"page", "2"}}));

    expectRejected(page.await(call("listPrivilegeConsumedFlow", {QJsonObject{{"privilege_ids", QJsonArray{}}}})),
                   "Pid list is empty.");
}

TEST_F(PrivilegeTest, FlowAnswersWithoutDataAndUserFlowsInKeyOrder)
{
    sdk.account.status = plovane::PrivilegeStatus::NotLoggedIn;
    EXPECT_EQ(answered("listPrivilegeConsumedFlow", {QJsonObject{}}).value,
              (QJsonObject{{"status", 1}, {"data", QJsonArray{}}}));

    sdk.account.status = plovane::PrivilegeStatus::Success;
    sdk.account.flowAnswer = QJsonObject{
        {"data", QJsonObject{{"privileges", QJsonObject{{"p2", QJsonObject{{"consumed", 2}}},
                                                        {"p1", QJsonObject{{"consumed", 1}, {"flow_id", 4}}}}}}}};
    const auto settled = answered("listUserConsumedFlow", {QJsonObject{{"month", "2027-01"}}});
    EXPECT_EQ(sdk.account.lastBody, (QVariantMap{{"month", "2027-01"}}));
    const QJsonArray rows = settled.value.toObject()["data"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["privilege_id"], "p1");
    EXPECT_EQ(rows[0].toObject()["flow_id"], 4);
    EXPECT_EQ(rows[1].toObject()["consumed"], 2);
    EXPECT_EQ(rows[1].toObject().size(), 7);
}

TEST_F(PrivilegeTest, WithoutThePrivilegeInterface)
{
    sdk.account.hasPrivilege = false;
    for (const QString& member : kQueries)
        EXPECT_EQ(call(member, {QJsonObject{{"privilege_ids", "p1"}}}), failed(3, "PrivilegePtr is null."))
            << member.toStdString();
    sdk.hasAccount = false;
    EXPECT_EQ(call("getMerchandises"), failed(3, "PrivilegePtr is null."));
}

TEST(PrivilegeObject, WithoutTheSdk)
{
    ScriptPage page;
    const QJsonValue privilege = page.get(page.bind("Account"), "Privilege");
    for (const QString& member : kQueries)
        EXPECT_EQ(page.callOn(privilege, member, {QJsonObject{{"privilege_ids", "p1"}}}),
                  failed(3, "Accountsdk is not initialized."))
            << member.toStdString();
    EXPECT_EQ(page.callOn(privilege, "addPrivilegeListener", {page.function()}), ok());
}

TEST_F(PrivilegeTest, ARequestStillSettlesAfterTheObjectIsReadAgain)
{
    const QJsonValue promise = call("getPrivilegeDetail", {QJsonObject{{"privilege_ids", "p1"}}});
    page.get(page.bind("Account"), "Privilege"); // the host initialises the object again
    EXPECT_EQ(sdk.account.answerPending(), 1);
    EXPECT_TRUE(page.await(promise).fulfilled);
}

TEST_F(PrivilegeTest, AnAnswerAfterThePageWentIsDropped)
{
    call("listUserConsumedFlow", {QJsonObject{}});
    const int posted = page.posted();
    page.close();
    // The SDK answers, and nothing of it reaches the page.
    EXPECT_EQ(sdk.account.answerPending(), 1);
    EXPECT_EQ(page.posted(), posted);
}

TEST_F(PrivilegeTest, PrivilegeListenersHearEachEventOnce)
{
    const auto plain = page.function();
    const auto detail = page.function();
    const auto generic = page.function();
    EXPECT_EQ(call("addPrivilegeListener", {plain}), ok());
    EXPECT_EQ(call("addPrivilegeDetailListener", {detail}), ok());
    page.call("Account.addEventListener", {"event.account.privilegechanged", generic});
    page.call("Account.addEventListener", {"event.account.privilegechangedwithdetail", generic});

    emit sdk.privilegeInfoChanged();
    emit sdk.privilegeInfoChangedWithDetail({{"p1", 1}}, {});
    EXPECT_EQ(page.calls(plain).size(), 1u);
    ASSERT_EQ(page.calls(detail).size(), 1u);
    EXPECT_EQ(page.calls(detail)[0][0].toObject()["privilege"], (QJsonArray{QJsonObject{{"id", "p1"}, {"type", 1}}}));
    EXPECT_EQ(page.calls(generic).size(), 2u);

    // The listener lives on the Privilege object's centre, and goes from there.
    const QJsonArray info = call("getAllEventInfo").toArray();
    EXPECT_EQ(info.size(), 2);
    EXPECT_EQ(call("removePrivilegeListener", {plain}), ok());
    emit sdk.privilegeInfoChanged();
    EXPECT_EQ(page.calls(plain).size(), 1u);
}
