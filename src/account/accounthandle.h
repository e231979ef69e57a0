#pragma once
// The process's bridge to the host account SDK. It turns the SDK's change signals into the six
// account events, adds and removes the pages' listeners for them, and does the work of the
// Account object's members.

#include "framework/membercall.h"

#include "dorodaz/account/accountsdk.h"

#include <QPointer>

enum class AccountEvent {
    Login,
    Logout,
    UserInfoChanged,
    MemberInfoChanged,
    PrivilegeChanged,
    PrivilegeChangedWithDetail,
};

// The name a page listens for.
QString accountEventName(AccountEvent event);

class KJsApiAccountHandle final : public QObject
{
public:
    // The handle, made on first use as a child of the application; null without an application.
    static KJsApiAccountHandle* getInstance();

    // The Account class's event centre, on which every account event is fired; the first centre
    // given stays.
    void init(IKJSExtentionApiEvent* center);
    // The Privilege class's centre, on which the two privilege events are fired as well, so that
    // listeners added through either object hear them.
    void initPrivilegeEvents(IKJSExtentionApiEvent* center);

    // A listener member: the first argument added to, or removed from, the calling object's
    // centre. Answers success without data.
    HRESULT addListener(IKJSExtentionApiEvent* center, AccountEvent event, MemberCall& call);
    HRESULT removeListener(IKJSExtentionApiEvent* center, AccountEvent event, MemberCall& call);

    // The Account object's members.
    HRESULT login(MemberCall& call);
    HRESULT logout(MemberCall& call);
    HRESULT upgradeMember(MemberCall& call);
    HRESULT getUserId(MemberCall& call);
    HRESULT getUserInfo(MemberCall& call);
    HRESULT getMemberInfo(MemberCall& call);
    HRESULT getCompanyInfo(MemberCall& call);
    HRESULT getAccountListInfo(MemberCall& call);
    template <bool (plovane::IAccount::*Flag)() const> HRESULT flag(MemberCall& call)
    {
        return withCurrentAccount(call, [&](plovane::IAccount& account) { return call.succeed((account.*Flag)()); });
    }

    QString confirmId() const { return m_confirmId; }

    static QVariantMap buildLoginParams(IJSONValue& options, const QString& confirmId);
    static QVariantMap buildUpgradeMemberParams(IJSONValue& options, const QString& confirmId);

private:
    explicit KJsApiAccountHandle(QObject* parent);

    template <class F> HRESULT withCurrentAccount(MemberCall& call, F&& answer)
    {
        if (!m_sdk)
            return call.fail(ErrorCode::Failed, QStringLiteral("Accountsdk is not initialized."));
        plovane::IAccount* account = m_sdk->getAccount(QString());
        if (!account)
            return call.fail(ErrorCode::BadArgument, QStringLiteral("Current account is not initialized."));
        return answer(*account);
    }

    void fire(AccountEvent event, QVariantMap data);

    void onLoginInfoChanged();
    void onMemberInfoChanged();
    void onPrivilegeInfoChanged();
    void onPrivilegeInfoChangedWithDetail(const QList<plovane::PrivilegeChangeInfo>& privileges,
                                          const QList<plovane::PrivilegeChangeInfo>& skus);
    void onUserInfoChanged();

    QString m_confirmId;
    QPointer<plovane::KAccountSdkProxy> m_sdk;          // taken once; null when the host has none
    IKJSExtentionApiEvent* m_eventTarget = nullptr;     // the host's
    IKJSExtentionApiEvent* m_privilegeTarget = nullptr; // the host's
};

// The listener members of Account and Privilege, on the object's own event centre.
template <AccountEvent Event, bool Add, class T> HRESULT accountListenerMember(T& object, MemberCall& call)
{
    KJsApiAccountHandle* handle = KJsApiAccountHandle::getInstance();
    if (!handle)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty handle."));
    return Add ? handle->addListener(object.eventCenter(), Event, call)
               : handle->removeListener(object.eventCenter(), Event, call);
}
