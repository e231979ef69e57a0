#pragma once
// An account SDK whose records, answers and signals a test sets, and which records what the
// library asks of it. Privilege completions wait until the test answers them.

#include "dorodaz/account/accountsdk.h"
#include "dorodaz/application.h"

#include <QPointer>

class FakeAccount final : public plovane::IAccount, public plovane::IPrivilege
{
public:
    AccountSessionInfo session;
    AccountUserInfo user;
    AccountMemberInfo member;
    AccountCompanyInfo company;
    QList<AccountListEntry> entries;
    bool loggedIn = false;
    bool flags[5] = {}; // orv, lumox, prime, company, multi
    bool hasPrivilege = true;

    plovane::PrivilegeInfoMap privileges;
    plovane::_MerchandiseList merchandises;
    QStringList askedIds;
    QVariantMap lastBody;
    QString lastDetailId;
    std::function<void(const plovane::PrivilegeInfoMap&)> infoDone;
    struct Pending
    {
        QPointer<QObject> context;
        bool hadContext;
        std::function<void()> answer;
    };
    std::vector<Pending> pending;

    // Answers every waiting request whose context is still there, as the SDK does.
    int answerPending()
    {
        int answered = 0;
        for (Pending& p : std::exchange(pending, {}))
            if (!p.hadContext || p.context) {
                p.answer();
                ++answered;
            }
        return answered;
    }

    const AccountSessionInfo* sessionInfo() const override { return &session; }
    const AccountUserInfo* userInfo() const override { return &user; }
    const AccountMemberInfo* memberInfo() const override { return &member; }
    const AccountCompanyInfo* companyInfo() const override { return &company; }
    QList<const AccountListEntry*> accountList() const override
    {
        QList<const AccountListEntry*> list;
        for (const AccountListEntry& e : entries)
            list << &e;
        return list;
    }
    bool isLoggedIn() const override { return loggedIn; }
    QString userId() const override { return user.userId; }
    bool isOrvMember() const override { return flags[0]; }
    bool isLumoxMember() const override { return flags[1]; }
    bool isPrimeMember() const override { return flags[2]; }
    bool isCompanyMember() const override { return flags[3]; }
    bool isMultiAccount() const override { return flags[4]; }
    plovane::IPrivilege* privilege() override { return hasPrivilege ? this : nullptr; }

    void getPrivilegeInfoAsync(const QStringList& ids,
                               std::function<void(const plovane::PrivilegeInfoMap&)> done) override
    {
        askedIds = ids;
        pending.push_back({nullptr, false, [this, done] { done(privileges); }});
    }
    void getPrivilegeInfo(const QStringList& ids, plovane::PrivilegeInfoMap& out, int, bool) override
    {
        askedIds = ids;
        out = privileges;
    }
    void getMerchandises(plovane::_MerchandiseList& out) override { out = merchandises; }
    plovane::PrivilegeStatus status = plovane::PrivilegeStatus::Success;
    QList<plovane::_PrivilegeDetailInfo> details;
    QJsonObject flowAnswer;
    void getPrivilegeDetail(
        const QString& id, QObject* context,
        std::function<void(plovane::PrivilegeStatus, const QList<plovane::_PrivilegeDetailInfo>&)> done) override
    {
        lastDetailId = id;
        pending.push_back({context, true, [this, done] { done(status, details); }});
    }
    void listUserConsumedFlow(const QVariantMap& body, QObject* context,
                              std::function<void(plovane::PrivilegeStatus, const QJsonObject&)> done) override
    {
        lastBody = body;
        pending.push_back({context, true, [this, done] { done(status, flowAnswer); }});
    }
    void listPrivilegeConsumedFlow(const QVariantMap& body, QObject* context,
                                   std::function<void(plovane::PrivilegeStatus, const QJsonObject&)> done) override
    {
        lastBody = body;
        pending.push_back({context, true, [this, done] { done(status, flowAnswer); }});
    }
};

class FakeInternalSdk final : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE void confirmLoginSuccess(const QString& id) { confirmed << id; }
    QStringList confirmed;
};

class FakeAccountSdk final : public plovane::KAccountSdkProxy
{
    Q_OBJECT
public:
    FakeAccountSdk() { KCoreApplication::setAccountSDK(this); }
    ~FakeAccountSdk() override { KCoreApplication::setAccountSDK(nullptr); }

    FakeAccount account;
    FakeAccount webAccount;
    bool hasAccount = true;
    bool hasWebAccount = true;
    bool webEnabled = true;
    bool switching = false;
    bool answer = true;
    QString confirm = QStringLiteral("confirm-1");
    QVariant queriedConfirmId = QStringLiteral("confirm-1");
    QVariantMap loginParams, logoutParams, upgradeParams;
    int logins = 0, logouts = 0, upgrades = 0;
    FakeInternalSdk internal;

    plovane::IAccount* getAccount(const QString& name) const override
    {
        auto* self = const_cast<FakeAccountSdk*>(this);
        if (name.isEmpty())
            return hasAccount ? &self->account : nullptr;
        if (name == QLatin1String("commonweb"))
            return hasWebAccount ? &self->webAccount : nullptr;
        return nullptr;
    }
    plovane::IAuthProvider* getAuthProvider() override { return nullptr; }
    bool login(const QVariantMap& params) override
    {
        ++logins;
        loginParams = params;
        return answer;
    }
    bool logout(const QVariantMap& params) override
    {
        ++logouts;
        logoutParams = params;
        return answer;
    }
    bool upgradeMember(const QVariantMap& params) override
    {
        ++upgrades;
        upgradeParams = params;
        return answer;
    }
    QVariant query(const QString& key, const QVariant& defaultValue) override
    {
        return key == QLatin1String("login.params.confirmId") ? queriedConfirmId : defaultValue;
    }
    bool isEnable(const QString& name) const override { return webEnabled && name == QLatin1String("commonweb"); }
    bool isSwitching() override { return switching; }
    QString generateConfirmId() override { return confirm; }
    QObject* getInternealSdk() const override { return const_cast<FakeInternalSdk*>(&internal); }
};
