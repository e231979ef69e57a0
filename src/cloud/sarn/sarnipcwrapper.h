#pragma once
// Turns the proxy's by-name replies into one callback per request.

#include "dorodaz/cloud/cloudtypes.h"
#include "sarn_types.h"

#include <QGenericArgument>
#include <QMap>
#include <QObject>

#include <functional>

class KSarnIpcWrapper : public QObject
{
    Q_OBJECT
public:
    // `result` points to the reply, valid during the call only.
    using ResponseCallback = std::function<void(bool ok, const QString& requestId, const void* result)>;
    using SarnCallback = std::function<void(bool ok, const QString& requestId, const orv::sarn::SarnIpcResult&)>;

    explicit KSarnIpcWrapper(QObject* parent = nullptr) : QObject(parent) {}

    // The request id, empty when nothing was sent; the callback then never comes.
    QString call(const QString& method, QGenericArgument arg, ResponseCallback callback);
    QString sarnIpcCall(const orv::sarn::SarnIpcArg& arg, SarnCallback callback);

public slots:
    void onResponse(bool ok, const QString& requestId, const void* result);
    void onResponse(bool ok, const QString& requestId, const orv::sarn::SarnIpcResult& result);
    void onResponse(bool ok, const QString& requestId, const SyncFolderResult& result);

private:
    QMap<QString, ResponseCallback> m_pending;
};
