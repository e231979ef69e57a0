#pragma once
// ZuvEvazedazo.ConfigCenter: the runtime's key-value store, optionally scoped to a user.

#include "framework/jsobject.h"

class KJsApiConfigCenter : public KJCExtendJsObj<KJsApiConfigCenter>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.ConfigCenter";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT setValue(MemberCall& call);
    HRESULT value(MemberCall& call);
    HRESULT remove(MemberCall& call);
    HRESULT flushRead(MemberCall& call);
    HRESULT flushWrite(MemberCall& call);
    HRESULT flushRemove(MemberCall& call);

private:
    template <auto Read> HRESULT read(MemberCall& call);
};
