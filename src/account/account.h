#pragma once
// ZuvEvazedazo.Account: who is signed in, their membership and company, sign-in, sign-out and
// upgrade, listeners for the account events, and the Privilege child. The work is the account
// handle's.

#include "account/accounthandle.h"
#include "framework/events.h"

class KJsApiAccount : public KJCExtendJsEventObj<KJsApiAccount>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Account";
    void registerMethods(const CallerContext*, MemberList& list);
    void initialize() override;

    HRESULT Privilege(MemberCall& call);

    template <HRESULT (KJsApiAccountHandle::*Operation)(MemberCall&)> HRESULT viaHandle(MemberCall& call)
    {
        KJsApiAccountHandle* handle = KJsApiAccountHandle::getInstance();
        if (!handle)
            return call.fail(ErrorCode::Failed, QStringLiteral("empty handle."));
        return (handle->*Operation)(call);
    }
    template <AccountEvent Event, bool Add> HRESULT listen(MemberCall& call)
    {
        return accountListenerMember<Event, Add>(*this, call);
    }
};
