#pragma once
// ZuvEvazedazo.Orvoffice: facts about the installed suite and the machine.

#include "framework/jsobject.h"

class KJsApiOrvoffice : public KJCExtendJsObj<KJsApiOrvoffice>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Orvoffice";
    void registerMethods(const CallerContext*, MemberList& list);

    // The members that answer one text of the host or the runtime.
    template <QString (*Get)()> HRESULT text(MemberCall& call) { return call.succeed(KJSVariant::fromString(Get())); }
    HRESULT getCurrentOrvDpi(MemberCall& call);
};
