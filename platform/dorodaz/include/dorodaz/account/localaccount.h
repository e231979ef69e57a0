#pragma once
// The account SDK of this machine: one local account described by the profile's account.json.
//
// It starts signed out. Signing in asks for a name (with no display it takes the system user's)
// and completes on a later turn of the event loop; there is no password. The session id is new
// at every sign-in and lives in memory only. The file gives the user record, the membership tier,
// the privileges, merchandises and consumption flows, and the service addresses to which the auth
// provider adds the session; an upgrade moves the tier one step up and writes the file back.

#include "dorodaz/account/accountsdk.h"

#include <QJsonArray>

#include <memory>

namespace dorodaz {

class KLocalAccountSdk final : public plovane::KAccountSdkProxy
{
    Q_OBJECT
public:
    // Reads the profile's account.json, writing a default one when there is none.
    explicit KLocalAccountSdk(QObject* parent = nullptr);
    ~KLocalAccountSdk() override;

    static QString filePath();
    // The membership tiers an upgrade walks through, lowest first.
    static const QList<int>& tierLadder();

    plovane::IAccount* getAccount(const QString& name) const override;
    plovane::IAuthProvider* getAuthProvider() override;
    bool login(const QVariantMap& params) override;
    bool logout(const QVariantMap& params) override;
    bool upgradeMember(const QVariantMap& params) override;
    QVariant query(const QString& key, const QVariant& defaultValue) override;
    bool isEnable(const QString& name) const override;
    bool isSwitching() override { return false; }
    QString generateConfirmId() override;
    QObject* getInternealSdk() const override;

    // The confirmation id of the last sign-in the host confirmed.
    QString confirmedId() const;

private:
    class Account;
    class AuthProvider;
    class Internal;

    void signIn(const QString& name);
    QString askName() const;
    bool save() const;

    std::unique_ptr<Account> m_account;
    std::unique_ptr<AuthProvider> m_auth;
    Internal* m_internal; // a child
    QVariantMap m_loginParams;
    bool m_signingIn = false;
};

} // namespace dorodaz
