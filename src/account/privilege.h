#pragma once
// The Privilege child of ZuvEvazedazo.Account: the signed-in account's privileges, the
// merchandise that granted them and their consumption, and listeners for privilege changes.

#include "account/accounthandle.h"
#include "framework/events.h"

#include <QPointer>

// The bodies of the four asynchronous members, and the context object of their SDK requests.
class PrivilegetRequestHandle final : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    HRESULT getPrivilegeInfoAsync(MemberCall& call);
    HRESULT getPrivilegeDetail(MemberCall& call);
    HRESULT listUserConsumedFlow(MemberCall& call);
    HRESULT listPrivilegeConsumedFlow(MemberCall& call);
};

class KJsApiPrivilege : public KJCExtendJsEventObj<KJsApiPrivilege>
{
public:
    static constexpr const char* scriptName = "Privilege";
    // The process's one Privilege object.
    static KJsApiPrivilege& instance();

    ~KJsApiPrivilege() override;
    void registerMethods(const CallerContext*, MemberList& list);
    void initialize() override;

    template <AccountEvent Event, bool Add> HRESULT listen(MemberCall& call)
    {
        return accountListenerMember<Event, Add>(*this, call);
    }
    HRESULT getPrivilegeInfo(MemberCall& call);
    HRESULT getMerchandises(MemberCall& call);
    template <HRESULT (PrivilegetRequestHandle::*Body)(MemberCall&)> HRESULT viaRequests(MemberCall& call)
    {
        if (!m_requests)
            return call.fail(ErrorCode::Failed, QStringLiteral("empty handle."));
        return (m_requests->*Body)(call);
    }

private:
    // A child of the application, which deletes it at exit; watched here so that it is not
    // deleted a second time when this static object goes.
    QPointer<PrivilegetRequestHandle> m_requests;
};
