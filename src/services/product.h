#pragma once
// ZuvEvazedazo.Product: product strings and switches, runtime configuration values, the interface
// language and the platform.

#include "framework/jsobject.h"

class KJsApiProduct : public KJCExtendJsObj<KJsApiProduct>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Product";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT isPDFStandAlone(MemberCall& call);
    HRESULT getProductString(MemberCall& call);
    HRESULT getConfigString(MemberCall& call);
    HRESULT getConfigInt(MemberCall& call);
    HRESULT language(MemberCall& call);
    HRESULT getAppVersionInfo(MemberCall& call);
};
