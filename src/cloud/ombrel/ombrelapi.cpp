#include "cloud/ombrel/ombrelapi.h"

#include "cloud/clouddoc.h"
#include "cloud/ombrel/ombrelproxy.h"
#include "ombrelapi_others_types.h"
#include "thriftbytes.h"
#include "values/conversions.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QPointer>

namespace {
constexpr std::int32_t kDefaultTimeoutMs = 15000;

void onCommonRequestFinished(PromiseHandle promise, bool ok, int resultState, int qNetworkError, int httpStatusCode,
                             const QByteArray& json)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return;
    if (!ok)
        return promises->reject(promise, QStringLiteral("userId error."));
    const QVariantMap answer{
        {QStringLiteral("resultState"), resultState},
        {QStringLiteral("qNetworkError"), qNetworkError},
        {QStringLiteral("httpStatusCode"), httpStatusCode},
        {QStringLiteral("data"), QJsonDocument::fromJson(json).object().toVariantMap()},
    };
    const KJSVariant value = variantFromQVariant(answer);
    promises->resolve(promise, value);
}
} // namespace

void KJsApiOmbrelapi::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiOmbrelapi>(list).method<&KJsApiOmbrelapi::commonRequest>(u"commonRequest", {param::object},
                                                                                   MemberFlags{0x100}, VT_UNKNOWN);
}

QByteArray buildWebCommonRequestArg(const QVariantMap& options)
{
    ombrelapi::others::WebCommonRequestArg arg;
    arg.hostNode = options.value(QStringLiteral("hostNode")).toString().toStdString();
    arg.contextType = options.value(QStringLiteral("contextType")).toString().toStdString();
    arg.api = options.value(QStringLiteral("apiAndParam")).toString().toStdString();
    arg.authType = options.value(QStringLiteral("authType")).toInt();
    arg.reqType = options.value(QStringLiteral("reqType")).toInt();
    arg.reqBody = QJsonDocument(QJsonObject::fromVariantMap(options.value(QStringLiteral("reqBody")).toMap()))
                      .toJson(QJsonDocument::Compact)
                      .toStdString();
    arg.baseInfo.requestKey = options.value(QStringLiteral("reqKey")).toString().toStdString();
    const int timeout = options.value(QStringLiteral("reqTime")).toInt();
    arg.baseInfo.timeout = timeout > 0 ? timeout : kDefaultTimeoutMs;
    arg.baseInfo.extraParam["userId"] = currentAccountUserId().toStdString();
    QByteArray bytes;
    thriftToByteArray(arg, bytes);
    return bytes;
}

HRESULT KJsApiOmbrelapi::commonRequest(MemberCall& call)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return call.fail(ErrorCode::Failed, QStringLiteral("Promise Service is Null"));
    static const RequiredArgSpec spec{
        {QStringLiteral("hostNode"), QVariant::String},    {QStringLiteral("authType"), QVariant::Int},
        {QStringLiteral("contextType"), QVariant::String}, {QStringLiteral("apiAndParam"), QVariant::String},
        {QStringLiteral("reqBody"), QVariant::Map},        {QStringLiteral("reqType"), QVariant::Int},
        {QStringLiteral("reqKey"), QVariant::String},      {QStringLiteral("reqTime"), QVariant::Int}};
    const QVariantMap options = optionsMap(call, 0);
    QString error;
    if (!checkRequiredArgs(options, spec, error))
        return call.reject(QStringLiteral("wrong parameters."));
    for (const char* key : {"hostNode", "contextType", "apiAndParam", "reqKey"})
        if (options.value(QLatin1String(key)).toString().isEmpty())
            return call.reject(QStringLiteral("hostNode, contextType, apiAndParam, reqKey cannot be empty."));
    const QByteArray bytes = buildWebCommonRequestArg(options);
    const auto callback = KOmbrelCallback::create();
    const PromiseHandle promise = promises->createPromise(call.caller(), call.result());
    // The receiver of the one result: a request the kit never answers goes with the application.
    QPointer<QObject> context = new QObject(QCoreApplication::instance());
    const QMetaObject::Connection connection = QObject::connect(
        KOmbrelCallback::from(callback), &KOmbrelCallback::finished, context,
        [promise, callback, context](bool ok, int state, int qError, int http, const QByteArray& json) {
            if (!context)
                return;
            onCommonRequestFinished(promise, ok, state, qError, http, json);
            // Ends the connection, and with it this handler's hold on the callback.
            context->deleteLater();
            QObject::disconnect(KOmbrelCallback::from(callback), nullptr, context, nullptr);
        },
        Qt::QueuedConnection);
    KOmbrelApiProxy::instance().load();
    if (KOmbrelApiProxy::instance().call(bytes, callback))
        return S_OK;
    QObject::disconnect(connection);
    context->deleteLater();
    promises->reject(promise, QStringLiteral("request failed!"));
    return call.reject(QStringLiteral("request failed!"));
}
