// The Account and Privilege objects over this machine's own account SDK.

#include "dorodaz/account/localaccount.h"
#include "dorodaz/application.h"
#include "dorodaz/profile.h"
#include "dorodaz/script/tracer.h"
#include "scriptpage.h"

#include <gtest/gtest.h>

#include <QDirIterator>
#include <QJsonDocument>
#include <QNetworkRequest>

namespace {

class LocalAccountTest : public ::testing::Test
{
protected:
    LocalAccountTest()
    {
        page.core().setMemberTracer(&tracer); // every call in the log, as the host may run
        writeFile();
        sdk = std::make_unique<dorodaz::KLocalAccountSdk>();
        KCoreApplication::setAccountSDK(sdk.get());
    }
    ~LocalAccountTest() override { KCoreApplication::setAccountSDK(nullptr); }

    // An account file listing one service, as a profile may hold it.
    static void writeFile()
    {
        const QJsonObject file{
            {"tier", 10},
            {"tier_expire_time", "2030-01-01T00:00:00Z"},
            {"services", QJsonArray{"http://127.0.0.1:8080", "https://svc.example"}},
            {"privileges", QJsonArray{QJsonObject{{"id", "basic"}, {"value", 3}, {"tier", 10}},
                                      QJsonObject{{"id", "plus"}, {"value", 9}, {"tier", 20}}}},
            {"merchandises", QJsonArray{QJsonObject{{"sku_key", "basic"}, {"name", "Basic"}}}},
            {"flows", QJsonArray{QJsonObject{{"flow_id", 1}, {"privilege_id", "basic"}, {"consumed", 2}},
                                 QJsonObject{{"flow_id", 2}, {"privilege_id", "basic"}, {"consumed", 1}}}},
        };
        dorodaz::KProfile::writeAtomically(dorodaz::KLocalAccountSdk::filePath(), QJsonDocument(file).toJson());
    }

    // Signs in through the page, as a page does: login, then the login event.
    QJsonObject signIn()
    {
        const std::size_t before = page.calls(onLogin).size();
        const QJsonObject answer = page.call("Account.login", {QJsonObject{{"bizSrc", "test"}}}).toObject();
        EXPECT_EQ(page.calls(onLogin).size(), before); // it reports on a later turn
        EXPECT_TRUE(ScriptPage::waitFor([&] { return page.calls(onLogin).size() > before; }));
        QJsonObject event = page.calls(onLogin).back()[0].toObject();
        EXPECT_EQ(event["confirmId"], answer["data"].toObject()["confirmId"]);
        return event;
    }

    bool profileContains(const QString& text) const
    {
        QDirIterator files(page.profile(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile file(files.next());
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
                return true;
        }
        return false;
    }

    ScriptPage page;
    dorodaz::KLogMemberTracer tracer;
    std::unique_ptr<dorodaz::KLocalAccountSdk> sdk;
    ScriptPage::Function onLogin = page.function();
};

} // namespace

TEST_F(LocalAccountTest, SignsInWithANewSessionThatNoFileHolds)
{
    page.call("Account.addLoginListener", {onLogin});
    EXPECT_EQ(page.call("Account.isLoggedIn"), ok(false));

    const QJsonObject first = signIn();
    const QString user = qEnvironmentVariable("USER").isEmpty() ? "user" : qEnvironmentVariable("USER");
    EXPECT_EQ(first["userName"], user);
    EXPECT_EQ(page.call("Account.isLoggedIn"), ok(true));
    EXPECT_EQ(page.call("Account.getUserId"), ok(first["userId"]));
    const QString session = first["orvsid"].toString();
    EXPECT_EQ(session.size(), 32);
    EXPECT_EQ(sdk->confirmedId(), first["confirmId"].toString());

    page.call("Account.login", {QJsonObject{{"bizSrc", "test"}}});
    EXPECT_EQ(page.call("Account.login", {QJsonObject{{"bizSrc", "again"}}}).toObject()["data"].toObject()["login"],
              false); // one sign-in at a time
    ASSERT_TRUE(ScriptPage::waitFor([&] { return page.calls(onLogin).size() == 2; }));
    const QString second = page.calls(onLogin).back()[0].toObject()["orvsid"].toString();
    EXPECT_NE(second, session);
    for (const QString& id : {session, second})
        EXPECT_FALSE(profileContains(id));
    EXPECT_TRUE(profileContains("Account.login")); // the log was written
}

TEST_F(LocalAccountTest, UpgradeRaisesTheTierAndTellsThePages)
{
    const auto member = page.function();
    const auto detail = page.function();
    page.call("Account.addLoginListener", {onLogin});
    page.call("Account.addEventListener", {"event.account.Member.info.changed", member});
    const QJsonValue privilege = page.get(page.bind("Account"), "Privilege");
    page.callOn(privilege, "addPrivilegeDetailListener", {detail});

    EXPECT_EQ(page.call("Account.upgradeMember", {QJsonObject{{"payUrl", "u"}}}),
              ok(QJsonObject{{"upgradeMember", false}})); // signed out
    signIn();
    EXPECT_EQ(page.callOn(privilege, "getPrivilegeInfo", {QJsonObject{{"privilege_ids", QJsonArray{"basic", "plus"}}}})
                  .toObject()["data"]
                  .toArray()
                  .size(),
              1);

    EXPECT_EQ(page.call("Account.upgradeMember", {QJsonObject{{"payUrl", "u"}, {"parentWidget", 4096}}}),
              ok(QJsonObject{{"upgradeMember", true}}));
    ASSERT_EQ(page.calls(member).size(), 1u);
    EXPECT_EQ(QJsonDocument::fromJson(page.calls(member)[0][0].toObject()["data"].toString().toUtf8())["tier"], 20);
    ASSERT_EQ(page.calls(detail).size(), 1u);
    EXPECT_EQ(page.calls(detail)[0][0].toObject()["privilege"], (QJsonArray{QJsonObject{{"id", "plus"}, {"type", 1}}}));
    EXPECT_TRUE(
        page.call("Account.getMemberInfo").toObject()["data"].toObject()["members"].toObject().contains("OrvPlus_20"));
    EXPECT_TRUE(page.call("Account.isOrvMember").toObject()["data"].toBool());

    // The file keeps the new tier for the next run, which starts signed out and so no member.
    dorodaz::KLocalAccountSdk next;
    EXPECT_FALSE(next.getAccount({})->isOrvMember());
    EXPECT_EQ(dorodaz::KProfile::readObject(dorodaz::KLocalAccountSdk::filePath())["tier"], 20);
}

TEST_F(LocalAccountTest, PrivilegeRequestsAnswerOnALaterTurn)
{
    page.call("Account.addLoginListener", {onLogin});
    signIn();
    const QJsonValue privilege = page.get(page.bind("Account"), "Privilege");
    const auto detail =
        page.await(page.callOn(privilege, "getPrivilegeDetail", {QJsonObject{{"privilege_ids", "basic"}}}));
    ASSERT_TRUE(detail.fulfilled);
    EXPECT_EQ(detail.value.toArray()[0].toObject()["consumed"], 3);
    const auto flows = page.await(page.callOn(privilege, "listUserConsumedFlow", {QJsonObject{}}));
    EXPECT_EQ(flows.value.toObject()["data"].toArray()[0].toObject()["flow_id"], 2);
    const auto byId = page.await(
        page.callOn(privilege, "listPrivilegeConsumedFlow", {QJsonObject{{"privilege_ids", QJsonArray{"plus"}}}}));
    EXPECT_EQ(byId.value.toObject()["data"], QJsonArray{});
}

TEST_F(LocalAccountTest, LogoutIsHeard)
{
    const auto onLogout = page.function();
    page.call("Account.addLoginListener", {onLogin});
    page.call("Account.addLogoutListener", {onLogout});
    signIn();
    EXPECT_EQ(page.call("Account.logout", {"menu"}), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !page.calls(onLogout).empty(); }));
    EXPECT_EQ(page.calls(onLogout)[0][0], (QJsonObject{{"callstatus", "ok"}, {"isSwitching", false}}));
    EXPECT_EQ(page.call("Account.isLoggedIn"), ok(false));
    EXPECT_EQ(page.call("Account.getAccountListInfo"), ok(QJsonArray{}));
}

TEST_F(LocalAccountTest, TheSessionGoesOnlyToTheListedServices)
{
    plovane::IAuthProvider* auth = sdk->getAuthProvider();
    auto attached = [&](const char* url) {
        QNetworkRequest request{QUrl(url)};
        const bool answer = auth->attachAuth(request, "GET", request.url());
        EXPECT_EQ(answer, request.hasRawHeader("Authorization")) << url;
        return answer;
    };
    EXPECT_FALSE(attached("http://127.0.0.1:8080/api")); // signed out

    page.call("Account.addLoginListener", {onLogin});
    const QString session = signIn()["orvsid"].toString();
    EXPECT_TRUE(attached("http://127.0.0.1:8080/api?x=1"));
    EXPECT_TRUE(attached("https://SVC.example/"));
    EXPECT_TRUE(attached("https://svc.example:443/a"));
    for (const char* other : {"http://127.0.0.1:8081/api", "https://127.0.0.1:8080/api", "http://svc.example/",
                              "https://svc.example.evil.net/", "https://evil.net/svc.example", "file:///etc/passwd"})
        EXPECT_FALSE(attached(other));

    QNetworkRequest request{QUrl("http://127.0.0.1:8080/")};
    auth->attachAuth(request, "POST", request.url());
    EXPECT_EQ(request.rawHeader("Authorization"), "Bearer " + session.toLatin1());
}

TEST(LocalAccount, AFreshProfileGetsADefaultFile)
{
    ScriptPage page;
    dorodaz::KLocalAccountSdk sdk;
    QFile file(dorodaz::KLocalAccountSdk::filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(written["tier"], 10);
    EXPECT_EQ(written["services"], QJsonArray{}); // no service gets the session until the profile names one
    EXPECT_FALSE(sdk.getAccount({})->isLoggedIn());
    EXPECT_EQ(sdk.getAccount("other"), nullptr);
}
