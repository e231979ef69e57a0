#pragma once
// ZuvEvazedazo.Network: the internet-connection test, HTTP requests answered to a function or a
// promise, request ids and aborts, and file downloads. The state lives in KApiNetworkHandle.

#include "framework/jsobject.h"

class KJsApiNetwork : public KJCExtendJsObj<KJsApiNetwork>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Network";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT isConnected(MemberCall& call);
    HRESULT download(MemberCall& call);
    HRESULT cancelDownload(MemberCall& call);
    HRESULT httpRequest(MemberCall& call);
    HRESULT fetch(MemberCall& call);
    HRESULT abortRequest(MemberCall& call);
    HRESULT genarateRequestId(MemberCall& call);
};

HRESULT isConnectedToInternet(bool& connected, QString& error);
