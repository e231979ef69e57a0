#pragma once
// The host's cloud-service proxy: calls of the cloud service, each answered later by the name of
// a slot of the caller's receiver, the login record, notifications, and the service's adapter and
// digital-assets manager. The application object hands out the installed proxy
// (KCoreApplication::cloudSvrProxy); it may be absent.

#include "dorodaz/cloud/cloudtypes.h"

#include <QGenericArgument>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

class QWidget;

namespace cloudadapter {
class IKCloudAdapter;
}
namespace kdam {
class IKDigitalAssetsManager;
}

class KCloudSvrProxy : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Each call answers with a request id, empty when nothing was sent. Otherwise the receiver's
    // slot is called by name on a later turn, on the GUI thread, with (bool ok, const QString&
    // requestId, const Result&). A null receiver with an empty slot asks for no reply.
    virtual QString asyncCall(const QString& method, const QStringList& args, QObject* receiver,
                              const QString& slot) = 0;
    // `arg` names a message type and points to a message that lives only during the call.
    virtual QString asyncCall(const QString& method, QGenericArgument arg, QObject* receiver, const QString& slot) = 0;
    virtual void loginInfo(CloudLoginInfo* out) = 0;
    virtual bool isLoggedIn() = 0;
    virtual void openPayPage(const QString& query, const QString& extra, bool flag, QWidget* parent) = 0;

    // Emits signal_notifyActionsMapDefault(const QMap<QString, QString>&); null when there is none.
    virtual QObject* sarnEventObject() = 0;
    virtual cloudadapter::IKCloudAdapter* getCloudAdapterHandler() = 0;
    virtual kdam::IKDigitalAssetsManager* getDigitalAssetsManager() = 0;
    virtual QStringList getRawUserTypeList() const = 0;

signals:
    void loginStatusChanged();

protected:
    // Calls `slot` of `receiver` with (ok, requestId, result); `typeName` is the result's type as
    // the slot declares it. False when the receiver has gone or has no such slot.
    template <class Result>
    static bool replyNow(QObject* receiver, const QString& slot, bool ok, const QString& requestId,
                         const Result& result, const char* typeName)
    {
        return receiver && !slot.isEmpty() &&
               QMetaObject::invokeMethod(receiver, slot.toLatin1().constData(), Qt::DirectConnection, Q_ARG(bool, ok),
                                         Q_ARG(QString, requestId), QGenericArgument(typeName, &result));
    }
    // The same on a later turn, as every reply comes.
    template <class Result>
    static void replyLater(QObject* receiver, const QString& slot, bool ok, const QString& requestId,
                           const Result& result, const char* typeName)
    {
        if (!receiver || slot.isEmpty())
            return;
        QTimer::singleShot(0, receiver, [receiver, slot, ok, requestId, result, typeName] {
            replyNow(receiver, slot, ok, requestId, result, typeName);
        });
    }
};

namespace cloudadapter {

// The cloud service's adapter: generic requests and notification subscriptions. Receivers are
// called by slot name on the GUI thread.
class IKCloudAdapter
{
public:
    virtual ~IKCloudAdapter() = default;
    virtual bool isAvailable() const = 0;
    // For each result: receiverSlot(const QString& requestId, const QJsonObject& result). A result
    // may hold "statusData" {"status": ...}; "Done" and "Aborted" end the request.
    virtual QString commonRequest(const QString& uri, const QJsonObject& params, const QPointer<QObject>& receiver,
                                  const QString& receiverSlot) = 0;
    virtual QString version() const = 0;
    // For each notification: receiverSlot(const QString& notifyName, const QJsonObject& notifyData).
    virtual bool subscribeNotify(const QString& notifyName, const QPointer<QObject>& receiver,
                                 const QString& receiverSlot) = 0;
    virtual bool unsubscribeNotify(const QString& notifyName, const QPointer<QObject>& receiver,
                                   const QString& receiverSlot) = 0;
};

} // namespace cloudadapter

namespace kdam {

class IKDocumentAssets
{
public:
    virtual ~IKDocumentAssets() = default;
    // The object that shows a document's toasts, or null.
    virtual QPointer<QObject> objectForDocument(const QString& uuid) = 0;
};

class IKDigitalAssetsManager
{
public:
    virtual ~IKDigitalAssetsManager() = default;
    virtual IKDocumentAssets* documentAssets() = 0;
};

} // namespace kdam
