#pragma once
// ZuvEvazedazo.CloudAdapter: one generic road to the host's cloud adapter. Each result of a
// request reaches the page's function as {requestId, bizOutput} until one says it is done.

#include "framework/events.h"

#include <QJsonObject>
#include <QObject>

class KJsApiCloudAdapter : public KJCExtendJsEventObj<KJsApiCloudAdapter>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.CloudAdapter";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT commonRequest(MemberCall& call);
};

// The process's one handle behind the script object: it checks a request, makes its receiver and
// hands the request to the cloud adapter.
class KCloudAdapterJsApiHandle : public QObject
{
    Q_OBJECT
public:
    static KCloudAdapterJsApiHandle* instance();
    HRESULT commonRequest(MemberCall& call);
};

// The receiver of one request's results; it goes after the result that finishes the request,
// or with the application.
class KCloudAdapterJsEventObjProxy : public QObject
{
    Q_OBJECT
public:
    KCloudAdapterJsEventObjProxy(const CallerContext& context, const KJSVariant& callback);
    static bool isFinished(const QJsonObject& statusData);

public slots:
    void slot_requestFinished(const QString& requestId, const QJsonObject& result);

private:
    CallerContext m_callerContext;
    KJSVariant m_callback;
};

// "func: %1, info: %2" under the module "dorodazjsapi".
void logCloudInfo(const char* function, const QString& text);
