#pragma once
// An account SDK for network tests: one account with a session, and an authentication provider
// that records each request it is shown and marks it with a header, unless it goes elsewhere.

#include "dorodaz/account/accountsdk.h"
#include "dorodaz/application.h"

#include <QNetworkRequest>
#include <QUrl>

class FakeSessionAccount final : public plovane::IAccount
{
public:
    AccountSessionInfo session{QStringLiteral("session-1")};

    const AccountSessionInfo* sessionInfo() const override { return &session; }
    const AccountUserInfo* userInfo() const override { return nullptr; }
    const AccountMemberInfo* memberInfo() const override { return nullptr; }
    const AccountCompanyInfo* companyInfo() const override { return nullptr; }
    QList<const AccountListEntry*> accountList() const override { return {}; }
    bool isLoggedIn() const override { return true; }
    QString userId() const override { return {}; }
    bool isOrvMember() const override { return false; }
    bool isLumoxMember() const override { return false; }
    bool isPrimeMember() const override { return false; }
    bool isCompanyMember() const override { return false; }
    bool isMultiAccount() const override { return false; }
    plovane::IPrivilege* privilege() override { return nullptr; }
};

class FakeAuthProvider final : public plovane::IAuthProvider
{
public:
    QStringList seen;      // "METHOD url"
    QList<int> otherPorts; // requests to these ports of the host are not the service's

    bool attachAuth(QNetworkRequest& request, const QString& method, const QUrl& url) override
    {
        seen << method + QLatin1Char(' ') + url.toString();
        if (otherPorts.contains(url.port()))
            return false;
        request.setRawHeader("X-Auth", "from-provider");
        return true;
    }
};

class FakeAuthSdk final : public plovane::KAccountSdkProxy
{
public:
    FakeAuthSdk() { KCoreApplication::setAccountSDK(this); }
    ~FakeAuthSdk() override { KCoreApplication::setAccountSDK(nullptr); }

    FakeSessionAccount account;
    FakeAuthProvider provider;
    bool hasProvider = true;
    QStringList askedAccounts;

    plovane::IAccount* getAccount(const QString& name) const override
    {
        const_cast<FakeAuthSdk*>(this)->askedAccounts << name;
        return const_cast<FakeSessionAccount*>(&account);
    }
    plovane::IAuthProvider* getAuthProvider() override { return hasProvider ? &provider : nullptr; }
    bool login(const QVariantMap&) override { return false; }
    bool logout(const QVariantMap&) override { return false; }
    bool upgradeMember(const QVariantMap&) override { return false; }
    QVariant query(const QString&, const QVariant& defaultValue) override { return defaultValue; }
    bool isEnable(const QString&) const override { return false; }
    bool isSwitching() override { return false; }
    QString generateConfirmId() override { return {}; }
    QObject* getInternealSdk() const override { return nullptr; }
};
