#include "cloud/sarn/sarnipcwrapper.h"

#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"

QString KSarnIpcWrapper::call(const QString& method, QGenericArgument arg, ResponseCallback callback)
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    if (!proxy)
        return {};
    QString id = proxy->asyncCall(method, arg, this, QStringLiteral("onResponse"));
    if (!id.isEmpty() && callback)
        m_pending[id] = std::move(callback);
    return id;
}

QString KSarnIpcWrapper::sarnIpcCall(const orv::sarn::SarnIpcArg& arg, SarnCallback callback)
{
    return call(QStringLiteral("sarnIpcCall"), QGenericArgument("SarnIpcArg", &arg),
                [callback = std::move(callback)](bool ok, const QString& id, const void* result) {
                    callback(ok, id, *static_cast<const orv::sarn::SarnIpcResult*>(result));
                });
}

void KSarnIpcWrapper::onResponse(bool ok, const QString& requestId, const void* result)
{
    // Taken out first: the callback may start a new call, or end this wrapper's owner.
    const ResponseCallback callback = m_pending.take(requestId);
    if (callback)
        callback(ok, requestId, result);
}

void KSarnIpcWrapper::onResponse(bool ok, const QString& requestId, const orv::sarn::SarnIpcResult& result)
{
    onResponse(ok, requestId, static_cast<const void*>(&result));
}

void KSarnIpcWrapper::onResponse(bool ok, const QString& requestId, const SyncFolderResult& result)
{
    onResponse(ok, requestId, static_cast<const void*>(&result));
}
