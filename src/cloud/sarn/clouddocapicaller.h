#pragma once
// One CloudDoc request: sends it through the cloud-service proxy, answers the member with a
// promise and settles it from the reply, then goes.

#include "dorodaz/cloud/cloudtypes.h"
#include "dorodaz/jsapi.h"

#include <QMap>
#include <QObject>

class KJSVariant;

class KCloudDocApiCaller : public QObject
{
    Q_OBJECT
public:
    KCloudDocApiCaller(const CallerContext* ctx, KJSVariant* result);

    // Each answers the member: 0 with the pending promise, 1 after a failure answer.
    HRESULT changeRoamingMode(bool autoMode);
    HRESULT getCloudFileCachePath(const QString& userId, const QString& cloudPath);
    HRESULT getDefaultWorkspace();
    HRESULT getMyCloudDocumentsLocalPath();
    HRESULT getPersonalPrivateGroup();
    HRESULT openVirtualCloudDisk(const QString& userId, const QString& cloudPath);
    HRESULT saveToCloudDir(const QString& path, const QString& userId);
    HRESULT syncFolder(const QString& userId, const QString& groupId, int depth, const QString& folderId,
                       const QMap<QString, QString>& extraParam);
    HRESULT uploadFilesToCloud(const QString& userId, const QString& cloudPath, const QStringList& files);

private slots:
    void onFileSynced(bool ok, const QString& requestId, const UploadFilesToCloudResult& result);
    void onGetFileCacheInfo(bool ok, const QString& requestId, const GetCloudFileCachePathResult& result);
    void onOpenFolderFinished(bool ok, const QString& requestId, const OpenVirtualCloudDiskResult& result);
    void onGetDefaultWorkspace(bool ok, const QString& requestId, const GetDefaultWorkspaceResult& result);
    void onSaveToCloudDir(bool ok, const QString& requestId, const SaveToCloudDirResult& result);
    void onChangeRoamingMode(bool ok, const QString& requestId, const KRpcResponse& result);
    void onGetPersonalPrivateGroup(bool ok, const QString& requestId, const orv::sarn::SarnIpcResult& result);
    void onGetMyCloudDocumentsLocalPath(bool ok, const QString& requestId, const orv::sarn::SarnIpcResult& result);
    void onSyncFolderFinished(bool ok, const QString& requestId, const SyncFolderResult& result);

private:
    // After the request went out (or not, for an empty id): the promise, or the failure answer.
    HRESULT answer(const QString& requestId, const QString& method);
    void resolve(const KJSVariant& value);
    void reject(const QString& message);

    CallerContext m_context;
    KJSVariant* m_result;
    PromiseHandle m_promise = nullptr;
};
