#pragma once
// ZuvEvazedazo.KDcSdk: hands a page's usage events to the host's usage reporting.

#include "framework/jsobject.h"

#include <QHash>

class KJsApiKDcSdk : public KJCExtendJsObj<KJsApiKDcSdk>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.KDcSdk";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT postEvent(MemberCall& call);
};

// Every key of an object, its value read as text; empty for a value that is no object.
QHash<QString, QString> variantToStringHash(KJSVariant& value);
