#pragma once
// The host's account SDK: the signed-in account with its records, its privileges, and the
// flows for signing in and out and upgrading the membership. The application object hands out
// the installed SDK (KCoreApplication::getAccountSDK); it may be absent.

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <functional>

class QNetworkRequest;
class QUrl;

struct AccountSessionInfo
{
    QString sessionId;
};

struct AccountUserInfo
{
    bool isPlus = false;
    int deviceStatus = 0;
    QString email;
    QString phoneNumber;
    QString status;
    QString sex;
    QString loginMode;
    QString country;
    QString province;
    QString city;
    QString address;
    QString postal;
    QStringList roleList;
    QString companyId;
    QString regtime;
    QString nickName;
    QString account;
    QString userId;
    QString pic;
    QString thumbnailLocalPath;
};

struct AccountMemberInfo
{
    QString level;
    QDateTime updated;
    QByteArray rawData;         // the membership as the service describes it, UTF-8 JSON
    QMap<int, QDateTime> tiers; // member tier -> expiry
};

struct AccountCompanyInfo
{
    QString name;
    QString email;
    QString phoneNumber;
    QString description;
    QString address;
    QString city;
    QString country;
    QString province;
    QString postal;
    QString fax;
    QString companyId;
    QString adminId;
};

struct AccountListEntry
{
    bool isCompanyAccount = false;
    bool isCurrentLogin = false;
    bool isLogin = false;
    bool isAdmin = false;
    QString userId;
    QString nickName;
    QString avatarUrl;
    QString companyId;
    QString companyName;
    QString companyLogo;
    QString email;
    QString status;
    QString role;
    QString reason;
    QString loginMode;
    QString phoneNumber;
    QString regtime;
    QString account;
    QString extra;
};

namespace plovane {

struct _PrivilegeInfo
{
    QString id;
    bool cacheAvailable = false;
    qint64 value = 0;
    qint64 consumed = 0;
    QDateTime expireTime;
};

struct _PrivilegeDetailInfo
{
    QString privilegeId;
    QString purchaseKey;
    QString purchaseType;
    QString merchandiseName;
    QString note;
    qint64 value = 0;
    qint64 consumed = 0;
    QDateTime createTime;
    QDateTime expireTime;
};

struct _MerchandiseInfo
{
    QString skuKey;
    QString type;
    QString name;
    QDateTime effectTime;
    QDateTime expireTime;
};

struct _MerchandiseList
{
    QDateTime serverTime;
    QList<_MerchandiseInfo> merchandises;
};

enum class PrivilegeStatus : int {
    Success = 0,
    NotLoggedIn = 1,
    BadRequest = 2,
};

struct PrivilegeChangeInfo
{
    QString id;
    int type = 0;
};

using PrivilegeInfoMap = QMap<QString, _PrivilegeInfo>;

// The privileges of one account. A completion is called once, on the GUI thread, on a later turn
// of the event loop; one given a context object is dropped when that object goes first.
class IPrivilege
{
public:
    virtual ~IPrivilege() = default;
    virtual void getPrivilegeInfoAsync(const QStringList& ids, std::function<void(const PrivilegeInfoMap&)> done) = 0;
    virtual void getPrivilegeInfo(const QStringList& ids, PrivilegeInfoMap& out, int reserved, bool refresh) = 0;
    virtual void getMerchandises(_MerchandiseList& out) = 0;
    virtual void getPrivilegeDetail(const QString& privilegeId, QObject* context,
                                    std::function<void(PrivilegeStatus, const QList<_PrivilegeDetailInfo>&)> done) = 0;
    virtual void listUserConsumedFlow(const QVariantMap& body, QObject* context,
                                      std::function<void(PrivilegeStatus, const QJsonObject&)> done) = 0;
    virtual void listPrivilegeConsumedFlow(const QVariantMap& body, QObject* context,
                                           std::function<void(PrivilegeStatus, const QJsonObject&)> done) = 0;
};

// One account. The records stay valid while the caller reads them.
class IAccount
{
public:
    virtual ~IAccount() = default;
    virtual const AccountSessionInfo* sessionInfo() const = 0;
    virtual const AccountUserInfo* userInfo() const = 0;
    virtual const AccountMemberInfo* memberInfo() const = 0;
    virtual const AccountCompanyInfo* companyInfo() const = 0;
    virtual QList<const AccountListEntry*> accountList() const = 0;
    virtual bool isLoggedIn() const = 0;
    virtual QString userId() const = 0;
    virtual bool isOrvMember() const = 0;
    virtual bool isLumoxMember() const = 0;
    virtual bool isPrimeMember() const = 0;
    virtual bool isCompanyMember() const = 0;
    virtual bool isMultiAccount() const = 0;
    virtual IPrivilege* privilege() = 0;
};

// Adds the account's authentication to network requests for the account's services.
class IAuthProvider
{
public:
    virtual ~IAuthProvider() = default;
    // True when the request now carries the authentication.
    virtual bool attachAuth(QNetworkRequest& request, const QString& method, const QUrl& url) = 0;
};

class KAccountSdkProxy : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The empty name is the current account; null for an account the SDK does not know.
    virtual IAccount* getAccount(const QString& name) const = 0;
    virtual IAuthProvider* getAuthProvider() = 0;
    virtual bool login(const QVariantMap& params) = 0;
    virtual bool logout(const QVariantMap& params) = 0;
    virtual bool upgradeMember(const QVariantMap& params) = 0;
    virtual QVariant query(const QString& key, const QVariant& defaultValue) = 0;
    virtual bool isEnable(const QString& name) const = 0;
    virtual bool isSwitching() = 0;
    virtual QString generateConfirmId() = 0;
    // An object with the invokable confirmLoginSuccess(QString).
    virtual QObject* getInternealSdk() const = 0;

signals:
    void currentAccountChanged();
    void loginInfoChanged();
    void userInfoChanged();
    void memberInfoChanged();
    void privilegeInfoChanged();
    void privilegeInfoChangedWithDetail(const QList<plovane::PrivilegeChangeInfo>& privileges,
                                        const QList<plovane::PrivilegeChangeInfo>& skus);
};

} // namespace plovane
