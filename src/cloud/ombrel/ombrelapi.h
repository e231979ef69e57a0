#pragma once
// CloudDoc.Ombrelapi: a child object whose commonRequest sends a web request through the
// suite's cloud API kit and answers with a promise.

#include "framework/jsobject.h"

#include <QByteArray>
#include <QVariantMap>

class KJsApiOmbrelapi : public KJCExtendJsObj<KJsApiOmbrelapi>
{
public:
    static constexpr const char* scriptName = "";
    static constexpr CreationMode creationMode = CreationMode::Child;
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT commonRequest(MemberCall& call);
};

// The options as an encoded WebCommonRequestArg for the current account.
QByteArray buildWebCommonRequestArg(const QVariantMap& options);
