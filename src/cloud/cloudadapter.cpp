/*
 * Carries generic requests from pages to the host's cloud adapter and brings the results back.
 * KCloudAdapterJsApiHandle validates the arguments, creates a KCloudAdapterJsEventObjProxy for the
 * request and returns the adapter's request id to the page. The adapter then reports to that
 * receiver, which wraps each result with its id, calls the page's function and deletes itself once
 * isFinished says so. One request may therefore produce several callbacks.
 */
#include "cloud/cloudadapter.h"

#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"
#include "dorodaz/logger.h"
#include "values/conversions.h"

#include <QCoreApplication>

namespace {
cloudadapter::IKCloudAdapter* cloudAdapter()
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    return proxy ? proxy->getCloudAdapterHandler() : nullptr;
}
} // namespace

void logCloudInfo(const char* function, const QString& text)
{
    // The three-argument arg() fills all places in one pass, so a "%1" inside the logged text
    // stays as it is; chained arg() calls would replace it.
    KxLoggerLite::writeInfo(L"dorodazjsapi", QStringLiteral("func: %1, %2: %3")
                                                 .arg(QString::fromLatin1(function), QStringLiteral("info"), text)
                                                 .toStdWString());
}

void KJsApiCloudAdapter::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiCloudAdapter>(list).method<&KJsApiCloudAdapter::commonRequest>(
        u"commonRequest", {param::object, param::unknown});
}

HRESULT KJsApiCloudAdapter::commonRequest(MemberCall& call)
{
    return KCloudAdapterJsApiHandle::instance()->commonRequest(call);
}

KCloudAdapterJsApiHandle* KCloudAdapterJsApiHandle::instance()
{
    // Built at the first call and shared by all script objects; it has no fields, so requests
    // share no state through it.
    static KCloudAdapterJsApiHandle handle;
    return &handle;
}

HRESULT KCloudAdapterJsApiHandle::commonRequest(MemberCall& call)
{
    logCloudInfo("KCloudAdapterJsApiHandle::commonRequest", QStringLiteral("request"));
    if (!cloudAdapter())
        return call.fail(ErrorCode::Failed, QStringLiteral("handle nullptr error"));
    if (call.count() != 2)
        return call.fail(ErrorCode::BadArgument,
                         QStringLiteral("arg size error; actual size: %1; expected size: 2").arg(call.count()));
    const auto options = call.object(0);
    const QString uri = options ? options->getString(QStringLiteral("uri"), QString()) : QString();
    // This also catches a first argument that is no object, since uri is then empty; options can
    // be used below only because of that.
    if (uri.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty uri"));
    KJSVariant params;
    options->getValue(QStringLiteral("params"), params);
    const QJsonObject paramsObject = jsObjectToJsonObject(&params);
    // An empty object is refused too, so a request needs at least one parameter.
    if (paramsObject.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty paramsMap"));
    // Created after all checks, so a refused call leaves no receiver behind. The adapter is given
    // the slot by name as text, so renaming slot_requestFinished means changing that string too;
    // the compiler will not notice.
    auto* receiver = new KCloudAdapterJsEventObjProxy(*call.caller(), call.arg(1));
    // An empty id is handed on as it is; the receiver then waits like any other.
    const QString requestId = cloudAdapter()->commonRequest(uri, paramsObject, QPointer<QObject>(receiver),
                                                            QStringLiteral("slot_requestFinished"));
    // Returned apart from the results, which carry the same requestId so that the page can match
    // them.
    return call.succeed(QVariantMap{{QStringLiteral("requestId"), requestId}});
}

// The context and the function are kept as members because results may arrive after commonRequest
// has returned. The application as parent bounds the receiver's life if no finishing result comes.
KCloudAdapterJsEventObjProxy::KCloudAdapterJsEventObjProxy(const CallerContext& context, const KJSVariant& callback)
    : QObject(QCoreApplication::instance()), m_callerContext(context), m_callback(callback)
{}

void KCloudAdapterJsEventObjProxy::slot_requestFinished(const QString& requestId, const QJsonObject& result)
{
    logCloudInfo("KCloudAdapterJsEventObjProxy::slot_requestFinished",
                 QStringLiteral("received ID: %1").arg(requestId));
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSCallbackInvoker* invoker = core ? core->callbackInvoker() : nullptr;
    if (!invoker)
        return;
    const KJSVariantList args{variantFromQVariant(QVariantMap{
        {QStringLiteral("requestId"), requestId},
        {QStringLiteral("bizOutput"), result.toVariantMap()},
    })};
    const HRESULT status = invoker->invoke(&m_callerContext, &m_callback, &args, 1);
    // A failed callback is only logged; whether the receiver goes depends on the result's status
    // alone.
    logCloudInfo(
        "KCloudAdapterJsEventObjProxy::slot_requestFinished",
        QStringLiteral("callback result %1").arg(status == S_OK ? QStringLiteral("true") : QStringLiteral("false")));
    // deleteLater rather than delete, because this slot is still running on the object.
    if (isFinished(result.value(QLatin1String("statusData")).toObject()))
        deleteLater();
}

// Missing or empty statusData counts as finished, so a result without a status ends the request.
// With {"status": "done"} the answer is true, as case is ignored; with {"status": "Running"}, or
// with other keys but no status, it is false and the receiver waits on.
bool KCloudAdapterJsEventObjProxy::isFinished(const QJsonObject& statusData)
{
    if (statusData.isEmpty()) {
        logCloudInfo("KCloudAdapterJsEventObjProxy::isFinished", QStringLiteral("empty status data"));
        return true;
    }
    const QString status = statusData.value(QLatin1String("status")).toString();
    logCloudInfo("KCloudAdapterJsEventObjProxy::isFinished", QStringLiteral("status: %1").arg(status));
    return status.compare(QLatin1String("Done"), Qt::CaseInsensitive) == 0 ||
           status.compare(QLatin1String("Aborted"), Qt::CaseInsensitive) == 0;
}
