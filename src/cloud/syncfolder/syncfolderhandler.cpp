#include "cloud/syncfolder/syncfolderhandler.h"

#include "cloud/sarn/sarnmessages.h"
#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"
#include "dorodaz/features.h"

namespace cloudadapter {

namespace {
IKCloudAdapter* cloudAdapter()
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    return proxy ? proxy->getCloudAdapterHandler() : nullptr;
}
} // namespace

KSyncFolderHandler::KSyncFolderHandler(QObject* parent) : QObject(parent)
{
    if (!dorodaz::isSupported(kNewIntranetFeature))
        m_cloudHandler = new KExtranetSyncFolderCloudHandler(this);
}

KSyncFolderHandler::~KSyncFolderHandler() { delete m_cloudHandler.data(); }

KSyncFolderCloudHandler::KSyncFolderCloudHandler(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<SyncFolderAsyncCallResult>("cloudadapter::SyncFolderAsyncCallResult");
    if (KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy())
        proxy->getCloudAdapterHandler();
}

bool KSyncFolderCloudHandler::subscribeNotify(const QString& notifyName, const QPointer<QObject>& receiver,
                                              const QString& receiverSlot)
{
    IKCloudAdapter* adapter = cloudAdapter();
    return adapter && adapter->subscribeNotify(notifyName, receiver, receiverSlot);
}

bool KSyncFolderCloudHandler::unsubscribeNotify(const QString& notifyName, const QPointer<QObject>& receiver,
                                                const QString& receiverSlot)
{
    IKCloudAdapter* adapter = cloudAdapter();
    return adapter && adapter->unsubscribeNotify(notifyName, receiver, receiverSlot);
}

KExtranetSyncFolderCloudHandler::KExtranetSyncFolderCloudHandler(QObject* parent) : KSyncFolderCloudHandler(parent) {}

QString KExtranetSyncFolderCloudHandler::sendAsync(const SyncReceiver& to, const QString& method,
                                                   orv::sarn::StringMap args, const char* replySlot)
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    if (!proxy)
        return {};
    const auto arg = sarn::ipcArg(method, std::move(args));
    QString id =
        proxy->asyncCall(QStringLiteral("sarnIpcCall"), sarn::argument(arg), this, QString::fromLatin1(replySlot));
    // Nothing was sent for an empty id, and no reply will come for it.
    if (!id.isEmpty())
        m_pending.insert(id, to);
    return id;
}

void KExtranetSyncFolderCloudHandler::sendImmediate(const QString& method, orv::sarn::StringMap args)
{
    if (KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy()) {
        const auto arg = sarn::ipcArg(method, std::move(args));
        proxy->asyncCall(QStringLiteral("sarnIpcCall"), sarn::argument(arg), nullptr, QString());
    }
}

void KExtranetSyncFolderCloudHandler::deliver(const QString& requestId, bool ok, const orv::sarn::SarnIpcResult& result,
                                              QVariantMap data)
{
    const SyncReceiver to = m_pending.take(requestId);
    if (!to.receiver)
        return;
    const SyncFolderAsyncCallResult answer{ok, sarn::text(result.result), std::move(data)};
    QMetaObject::invokeMethod(to.receiver, to.slot.toLatin1().constData(), Qt::QueuedConnection,
                              Q_ARG(QString, requestId), Q_ARG(cloudadapter::SyncFolderAsyncCallResult, answer));
}

void KExtranetSyncFolderCloudHandler::slot_commonRequestFinished(bool ok, const QString& requestId,
                                                                 const orv::sarn::SarnIpcResult& result)
{
    deliver(requestId, ok, result, sarn::stringMapToVariantMap(result.resultMap));
}

void KExtranetSyncFolderCloudHandler::slot_getFolderSizeFinished(bool ok, const QString& requestId,
                                                                 const orv::sarn::SarnIpcResult& result)
{
    QVariantMap data;
    if (const auto size = result.resultMap.find("size"); size != result.resultMap.end())
        data.insert(QStringLiteral("size"), sarn::text(size->second).toULongLong());
    deliver(requestId, ok, result, std::move(data));
}

} // namespace cloudadapter
