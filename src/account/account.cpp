#include "account/account.h"

#include "account/privilege.h"

namespace {
constexpr MemberFlags kAccountFlags{0x80000};
}

void KJsApiAccount::registerMethods(const CallerContext*, MemberList& list)
{
    using H = KJsApiAccountHandle;
    using A = plovane::IAccount;
    using E = AccountEvent;
    using namespace param;
    MemberRegistrar<KJsApiAccount>(list)
        .getter<&KJsApiAccount::Privilege>(u"Privilege")
        .method<&KJsApiAccount::viaHandle<&H::login>>(u"login", {object}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::logout>>(u"logout", {text}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::upgradeMember>>(u"upgradeMember", {object}, kAccountFlags)
        .method<&KJsApiAccount::listen<E::Login, true>>(u"addLoginListener", {unknown}, kAccountFlags)
        .method<&KJsApiAccount::listen<E::Login, false>>(u"removeLoginListener", {unknown}, kAccountFlags)
        .method<&KJsApiAccount::listen<E::Logout, true>>(u"addLogoutListener", {unknown}, kAccountFlags)
        .method<&KJsApiAccount::listen<E::Logout, false>>(u"removeLogoutListener", {unknown}, kAccountFlags)
        .method<&KJsApiAccount::listen<E::UserInfoChanged, true>>(u"addUserInfoChangedListener", {unknown},
                                                                  kAccountFlags)
        .method<&KJsApiAccount::listen<E::UserInfoChanged, false>>(u"removeUserInfoChangedListener", {unknown},
                                                                   kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::flag<&A::isLoggedIn>>>(u"isLoggedIn", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::getUserId>>(u"getUserId", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::getUserInfo>>(u"getUserInfo", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::getMemberInfo>>(u"getMemberInfo", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::getCompanyInfo>>(u"getCompanyInfo", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::getAccountListInfo>>(u"getAccountListInfo", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::flag<&A::isOrvMember>>>(u"isOrvMember", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::flag<&A::isLumoxMember>>>(u"isLumoxMember", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::flag<&A::isPrimeMember>>>(u"isPrimeMember", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::flag<&A::isCompanyMember>>>(u"isCompanyMember", {}, kAccountFlags)
        .method<&KJsApiAccount::viaHandle<&H::flag<&A::isMultiAccount>>>(u"isMultiAccount", {}, kAccountFlags);
}

void KJsApiAccount::initialize()
{
    if (KJsApiAccountHandle* handle = KJsApiAccountHandle::getInstance())
        handle->init(eventCenter());
}

HRESULT KJsApiAccount::Privilege(MemberCall& call)
{
    // The one Privilege object, one more reference a read; the read never fails.
    bindSharedObject(&KJsApiPrivilege::instance(), call.result(), nullptr);
    return S_OK;
}
