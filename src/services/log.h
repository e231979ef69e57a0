#pragma once
// ZuvEvazedazo.Log: writes a page's lines to the host's log under a module name.

#include "framework/jsobject.h"

#include <string>

class KJsApiLog : public KJCExtendJsObj<KJsApiLog>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Log";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT logInfo(MemberCall& call);
    HRESULT logWarning(MemberCall& call);

private:
    template <void (*Write)(const std::wstring&, const std::wstring&)> HRESULT write(MemberCall& call);
};

// Reads {moduleName, logStr}; false when the value is no object or either text is empty.
bool parseLogArguments(KJSVariant& value, std::wstring& moduleName, std::wstring& text);
