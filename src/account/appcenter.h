#pragma once
// ZuvEvazedazo.AppCenter: the apps a user collected in the app center, kept by the host's app
// store.

#include "framework/jsobject.h"

#include <utility>

namespace AppMgr {
class IKAppStoreProxy;
}

class KJsApiAppCenter : public KJCExtendJsObj<KJsApiAppCenter>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.AppCenter";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT collectApp(MemberCall& call);
    HRESULT uncollectApp(MemberCall& call);
    HRESULT getCollectAppEntryIds(MemberCall& call);

    // The app manager's store, asked for anew at every call; null without one.
    static AppMgr::IKAppStoreProxy* appStoreProxy();
};

// An entry id "app&...&action": the app before the first "&", the action after the last one.
std::pair<QString, QString> splitAppEntryId(const QString& entryId);
int appStoreProxyMetaTypeId();
