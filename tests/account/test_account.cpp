#include "fakeaccountsdk.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

namespace {

const QStringList kQueries{"isLoggedIn",     "getUserId",          "getUserInfo",   "getMemberInfo",
                           "getCompanyInfo", "getAccountListInfo", "isOrvMember",   "isLumoxMember",
                           "isPrimeMember",  "isCompanyMember",    "isMultiAccount"};
const QStringList kListeners{"addLoginListener",     "removeLoginListener",        "addLogoutListener",
                             "removeLogoutListener", "addUserInfoChangedListener", "removeUserInfoChangedListener"};

class AccountTest : public ::testing::Test
{
protected:
    FakeAccountSdk sdk;
    ScriptPage page;

    // What the function heard, its first argument a call.
    QList<QJsonObject> heard(const ScriptPage::Function& f) const
    {
        QList<QJsonObject> events;
        for (const QJsonArray& args : page.calls(f))
            events << args.at(0).toObject();
        return events;
    }
};

} // namespace

TEST(AccountObject, ListsItsMembersInOrder)
{
    ScriptPage page;
    QStringList expected{"Privilege", "login", "logout", "upgradeMember"};
    expected << kListeners << kQueries
             << QStringList{"addEventListener", "removeEventListener", "dispatchEvent", "getAllEventInfo"};
    EXPECT_EQ(page.members(page.bind("Account")), expected);
}

TEST(AccountObject, WithoutTheSdkOnlyListenersWork)
{
    ScriptPage page;
    for (const QString& member : kQueries + QStringList{"login", "logout", "upgradeMember"})
        EXPECT_EQ(page.call("Account." + member, {QJsonObject{{"bizSrc", "a"}, {"payUrl", "b"}}}),
                  failed(3, "Accountsdk is not initialized."))
            << member.toStdString();
    const auto listener = page.function();
    for (const QString& member : kListeners)
        EXPECT_EQ(page.call("Account." + member, {listener}), ok()) << member.toStdString();
}

TEST_F(AccountTest, QueriesNeedTheCurrentAccount)
{
    sdk.hasAccount = false;
    sdk.hasWebAccount = false;
    for (const QString& member : kQueries)
        EXPECT_EQ(page.call("Account." + member), member == "getAccountListInfo"
                                                      ? failed(3, "Get account failed.")
                                                      : failed(1, "Current account is not initialized."))
            << member.toStdString();
}

TEST_F(AccountTest, SignedOutQueriesAnswerWhatTheAccountHolds)
{
    sdk.account.user.userId = "u-7";
    sdk.account.flags[2] = true;
    EXPECT_EQ(page.call("Account.isLoggedIn"), ok(false));
    EXPECT_EQ(page.call("Account.getUserId"), ok("u-7"));
    EXPECT_EQ(page.call("Account.isPrimeMember"), ok(true));
    EXPECT_EQ(page.call("Account.isOrvMember"), ok(false));
    EXPECT_EQ(page.call("Account.getAccountListInfo"), ok(QJsonArray{}));
}

TEST_F(AccountTest, UserCompanyAndAccountList)
{
    AccountUserInfo& user = sdk.account.user;
    user.isPlus = true;
    user.deviceStatus = 4;
    user.email = "e@x";
    user.nickName = "Ann";
    user.userId = "u1";
    user.roleList = QStringList{"admin", "editor"};
    const QJsonObject info = page.call("Account.getUserInfo").toObject()["data"].toObject();
    EXPECT_EQ(info.size(), 20);
    EXPECT_EQ(info["deviceStatus"], "4");
    EXPECT_EQ(info["isPlus"], true);
    EXPECT_EQ(info["roleList"], QJsonArray({"admin", "editor"}));
    EXPECT_EQ(info["nickName"], "Ann");
    EXPECT_EQ(info["thumbnailLocalPath"], "");

    sdk.account.company.name = "Acme";
    sdk.account.company.adminId = "a1";
    const QJsonObject company = page.call("Account.getCompanyInfo").toObject()["data"].toObject();
    EXPECT_EQ(company.size(), 12);
    EXPECT_EQ(company["name"], "Acme");
    EXPECT_EQ(company["adminId"], "a1");

    AccountListEntry entry;
    entry.isCurrentLogin = true;
    entry.userId = "u1";
    entry.companyLogo = "logo.png";
    entry.email = "not listed";
    sdk.webAccount.entries = {entry, AccountListEntry{}};
    const QJsonArray list = page.call("Account.getAccountListInfo").toObject()["data"].toArray();
    ASSERT_EQ(list.size(), 2);
    const QJsonObject first = list[0].toObject();
    EXPECT_EQ(first.size(), 12);
    EXPECT_EQ(first["company_logo"], "logo.png");
    EXPECT_EQ(first["is_current_login"], true);
    EXPECT_EQ(first["is_login"], false);
    EXPECT_EQ(first["userId"], "u1");
}

TEST_F(AccountTest, MemberTiersByName)
{
    const QDateTime expiry(QDate(2027, 3, 4), QTime(5, 6, 7), Qt::UTC);
    sdk.account.member.tiers = {{10, expiry}, {40, expiry.addDays(1)}, {11, expiry}, {13, expiry.addDays(2)}};
    sdk.account.member.rawData = QByteArray("{\"tier\":\xc3\xa9}");
    const QJsonObject data = page.call("Account.getMemberInfo").toObject()["data"].toObject();
    // Tiers the table does not know share the empty key; the higher id comes last and stays.
    const QJsonObject members{{"BasicUser", expiry.toString(Qt::TextDate)},
                              {"PrimeMember", expiry.addDays(1).toString(Qt::TextDate)},
                              {"", expiry.addDays(2).toString(Qt::TextDate)}};
    EXPECT_EQ(data["members"], members);
    EXPECT_EQ(data["rawData"], QString::fromUtf8("{\"tier\":\xc3\xa9}"));
}

TEST_F(AccountTest, LoginChecksBizSrcAndSendsItsParameters)
{
    for (const QJsonValue& arg : {QJsonValue(QJsonObject{}), QJsonValue(QJsonObject{{"bizSrc", QJsonValue::Null}}),
                                  QJsonValue("bizSrc"), js::undefined()})
        EXPECT_EQ(page.call("Account.login", {arg}), failed(1, "missing required parameters."));
    EXPECT_EQ(sdk.logins, 0);

    sdk.answer = false; // the SDK refusing is no failure of the member
    EXPECT_EQ(page.call("Account.login", {QJsonObject{{"bizSrc", ""}, {"qrcode", "q"}, {"bShowModal", true}}}),
              ok(QJsonObject{{"login", false}, {"confirmId", "confirm-1"}}));
    const QVariantMap expected{{"src", "commonweb"}, {"bizSrc", ""},       {"loginSrc", ""},
                               {"qrcode", "q"},      {"from", ""},         {"confirmId", "confirm-1"},
                               {"bShowModal", true}, {"bTopWindow", false}};
    EXPECT_EQ(sdk.loginParams, expected);
}

TEST_F(AccountTest, LogoutNeedsASource)
{
    EXPECT_EQ(page.call("Account.logout", {""}), failed(1, "missing required parameters."));
    EXPECT_EQ(page.call("Account.logout"), failed(1, "missing required parameters."));
    EXPECT_EQ(sdk.logouts, 0);
    EXPECT_EQ(page.call("Account.logout", {"menu"}), ok());
    EXPECT_EQ(sdk.logoutParams, (QVariantMap{{"src", "commonweb"}, {"logoutSrc", "menu"}}));
}

TEST_F(AccountTest, UpgradeMemberNeedsOneOfItsSources)
{
    EXPECT_EQ(page.call("Account.upgradeMember", {QJsonObject{{"appName", "x"}}}),
              failed(1, "missing required parameters."));
    EXPECT_EQ(page.call("Account.upgradeMember", {QJsonObject{{"payUrl", "p"}}}),
              ok(QJsonObject{{"upgradeMember", true}}));
    EXPECT_EQ(sdk.upgradeParams,
              (QVariantMap{{"payUrl", "p"}, {"csource", ""}, {"src", "commonweb"}, {"confirmId", "confirm-1"}}));

    page.call("Account.upgradeMember", {QJsonObject{{"csource", "c"}, {"appName", "w"}, {"parentWidget", 123456}}});
    EXPECT_EQ(sdk.upgradeParams.value("appName"), "w");
    EXPECT_EQ(sdk.upgradeParams.value("parentWidget"), QVariant(qint64(123456)));
}

TEST_F(AccountTest, LoginAndLogoutEvents)
{
    const auto onLogin = page.function();
    const auto onLogout = page.function();
    page.call("Account.addLoginListener", {onLogin});
    page.call("Account.addLogoutListener", {onLogout});

    sdk.account.loggedIn = true;
    sdk.account.user.userId = "u1";
    sdk.account.user.nickName = "Ann";
    sdk.account.session.sessionId = "sid";
    emit sdk.loginInfoChanged();
    ASSERT_EQ(heard(onLogin).size(), 1);
    EXPECT_EQ(heard(onLogin)[0], (QJsonObject{{"callstatus", "ok"},
                                              {"isSwitching", false},
                                              {"userId", "u1"},
                                              {"userName", "Ann"},
                                              {"orvsid", "sid"},
                                              {"confirmId", "confirm-1"}}));
    EXPECT_EQ(sdk.internal.confirmed, QStringList{"confirm-1"});

    // One switch, two signals: two events and two confirmations.
    sdk.account.loggedIn = false;
    sdk.switching = true;
    emit sdk.currentAccountChanged();
    emit sdk.loginInfoChanged();
    ASSERT_EQ(heard(onLogout).size(), 2);
    EXPECT_EQ(heard(onLogout)[0], (QJsonObject{{"callstatus", "ok"}, {"isSwitching", true}}));
    EXPECT_EQ(sdk.internal.confirmed.size(), 3);

    page.call("Account.removeLogoutListener", {onLogout});
    emit sdk.loginInfoChanged();
    EXPECT_EQ(heard(onLogout).size(), 2);
}

TEST_F(AccountTest, LoginEventWithoutAConfirmIdFromTheSdk)
{
    const auto onLogin = page.function();
    page.call("Account.addLoginListener", {onLogin});
    sdk.account.loggedIn = true;
    sdk.queriedConfirmId = QVariant();
    emit sdk.loginInfoChanged();
    ASSERT_EQ(heard(onLogin).size(), 1);
    EXPECT_EQ(heard(onLogin)[0]["confirmId"], "");
}

TEST_F(AccountTest, NoLoginEventsWhileTheWebAccountIsOff)
{
    const auto onLogin = page.function();
    page.call("Account.addLoginListener", {onLogin});
    sdk.webEnabled = false;
    sdk.account.loggedIn = true;
    emit sdk.loginInfoChanged();
    EXPECT_TRUE(heard(onLogin).isEmpty());
    EXPECT_TRUE(sdk.internal.confirmed.isEmpty());
}

TEST_F(AccountTest, NoCurrentAccountStillConfirms)
{
    const auto onLogin = page.function();
    page.call("Account.addLoginListener", {onLogin});
    sdk.hasAccount = false;
    emit sdk.loginInfoChanged();
    EXPECT_TRUE(heard(onLogin).isEmpty());
    EXPECT_EQ(sdk.internal.confirmed, QStringList{"confirm-1"});
}

TEST(AccountEvents, AnEmptyConfirmIdIsNeverConfirmed)
{
    FakeAccountSdk sdk;
    sdk.confirm.clear();
    ScriptPage page;
    EXPECT_EQ(page.call("Account.login", {QJsonObject{{"bizSrc", "b"}}}),
              ok(QJsonObject{{"login", true}, {"confirmId", ""}}));
    sdk.account.loggedIn = true;
    emit sdk.loginInfoChanged();
    EXPECT_TRUE(sdk.internal.confirmed.isEmpty());
}

TEST_F(AccountTest, MemberUserAndPrivilegeEventsThroughTheGenericListener)
{
    const auto member = page.function();
    const auto user = page.function();
    const auto detail = page.function();
    page.call("Account.addEventListener", {"event.account.Member.info.changed", member});
    page.call("Account.addUserInfoChangedListener", {user});
    page.call("Account.addEventListener", {"event.account.privilegechangedwithdetail", detail});

    sdk.account.member.rawData = "{\"tier\":20}";
    emit sdk.memberInfoChanged();
    emit sdk.userInfoChanged();
    emit sdk.privilegeInfoChangedWithDetail({{"p1", 1}, {"p2", 2}}, {{"s1", 3}});
    emit sdk.privilegeInfoChangedWithDetail({}, {});

    EXPECT_EQ(heard(member), QList<QJsonObject>{(QJsonObject{{"callstatus", "ok"}, {"data", "{\"tier\":20}"}})});
    EXPECT_EQ(heard(user), (QList<QJsonObject>{QJsonObject{{"callstatus", "ok"}}}));
    ASSERT_EQ(heard(detail).size(), 2);
    EXPECT_EQ(heard(detail)[0], (QJsonObject{{"callstatus", "ok"},
                                             {"privilege", QJsonArray{QJsonObject{{"id", "p1"}, {"type", 1}},
                                                                      QJsonObject{{"id", "p2"}, {"type", 2}}}},
                                             {"sku", QJsonArray{QJsonObject{{"id", "s1"}, {"type", 3}}}}}));
    EXPECT_EQ(heard(detail)[1],
              (QJsonObject{{"callstatus", "ok"}, {"privilege", QJsonArray{}}, {"sku", QJsonArray{}}}));
}

TEST(AccountEvents, MemberEventsNeedTheWebAccountAtTheStart)
{
    FakeAccountSdk sdk;
    sdk.webEnabled = false;
    ScriptPage page;
    const auto member = page.function();
    page.call("Account.addEventListener", {"event.account.Member.info.changed", member});
    sdk.webEnabled = true; // too late: the handle looked once
    emit sdk.memberInfoChanged();
    EXPECT_TRUE(page.calls(member).empty());
}
