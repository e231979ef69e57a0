#pragma once
// ZuvEvazedazo.Payment: opens the suite's payment page with a query made of the options.

#include "framework/jsobject.h"

class KJsApiPayment : public KJCExtendJsObj<KJsApiPayment>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Payment";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT open(MemberCall& call);
};

// "csource" leads, then "&key=value" for every other key in the object's order; no encoding.
QString paymentQuery(IJSONValue* options);
