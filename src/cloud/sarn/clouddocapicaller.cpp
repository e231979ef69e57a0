#include "cloud/sarn/clouddocapicaller.h"

#include "cloud/sarn/sarnmessages.h"
#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"
#include "framework/envelope.h"
#include "values/conversions.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace {

template <class Message>
QString send(KCloudDocApiCaller* caller, const QString& method, const char* typeName, const Message& message,
             const char* slot)
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    if (!proxy)
        return {};
    return proxy->asyncCall(method, QGenericArgument(typeName, &message), caller, QString::fromLatin1(slot));
}

QVariantMap resultMap(const orv::sarn::StringMap& map) { return sarn::stringMapToVariantMap(map); }

} // namespace

// A request that never gets its reply goes with the application.
KCloudDocApiCaller::KCloudDocApiCaller(const CallerContext* ctx, KJSVariant* result)
    : QObject(QCoreApplication::instance()), m_context(ctx ? *ctx : CallerContext{}), m_result(result)
{}

HRESULT KCloudDocApiCaller::answer(const QString& requestId, const QString& method)
{
    if (requestId.isEmpty()) {
        deleteLater();
        return rejectWithPromise(&m_context, m_result, QStringLiteral("Call %1 failed.").arg(method));
    }
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises) {
        deleteLater();
        return setJsErrorResult(m_result, 3, QStringLiteral("Promise Service error."));
    }
    m_promise = promises->createPromise(&m_context, m_result);
    m_result = nullptr; // the member's result slot lives only during the call
    return S_OK;
}

void KCloudDocApiCaller::resolve(const KJSVariant& value)
{
    if (!m_promise) // settled once
        return;
    if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
        if (IJSPromiseService* promises = core->promiseService())
            promises->resolve(std::exchange(m_promise, nullptr), value);
    deleteLater();
}

void KCloudDocApiCaller::reject(const QString& message)
{
    if (!m_promise) // settled once
        return;
    if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
        if (IJSPromiseService* promises = core->promiseService())
            promises->reject(std::exchange(m_promise, nullptr), message);
    deleteLater();
}

HRESULT KCloudDocApiCaller::changeRoamingMode(bool autoMode)
{
    const QString method = QStringLiteral("changeRoamingMode");
    QString id;
    if (KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy())
        id = proxy->asyncCall(method, QStringList{autoMode ? QStringLiteral("auto") : QStringLiteral("manual")}, this,
                              QStringLiteral("onChangeRoamingMode"));
    return answer(id, method);
}

HRESULT KCloudDocApiCaller::getCloudFileCachePath(const QString& userId, const QString& cloudPath)
{
    orv::sarn::GetCloudFileCachePathArg arg;
    arg.userId = sarn::utf8(userId);
    arg.cloudPath = sarn::utf8(cloudPath);
    const QString method = QStringLiteral("getCloudFileCachePath");
    return answer(send(this, method, "GetCloudFileCachePathArg", arg, "onGetFileCacheInfo"), method);
}

HRESULT KCloudDocApiCaller::getDefaultWorkspace()
{
    orv::sarn::GetDefaultWorkspaceArg arg;
    arg.__set_callFrom("additional");
    const QString method = QStringLiteral("getDefaultWorkspace");
    return answer(send(this, method, "GetDefaultWorkspaceArg", arg, "onGetDefaultWorkspace"), method);
}

HRESULT KCloudDocApiCaller::getMyCloudDocumentsLocalPath()
{
    const auto arg = sarn::ipcArg(QStringLiteral("getMyCloudDocumentsLocalPath"));
    const QString method = QStringLiteral("sarnIpcCall");
    return answer(send(this, method, "SarnIpcArg", arg, "onGetMyCloudDocumentsLocalPath"), method);
}

HRESULT KCloudDocApiCaller::getPersonalPrivateGroup()
{
    const auto arg = sarn::ipcArg(QStringLiteral("getPersonalPrivateGroup"));
    const QString method = QStringLiteral("sarnIpcCall");
    return answer(send(this, method, "SarnIpcArg", arg, "onGetPersonalPrivateGroup"), method);
}

HRESULT KCloudDocApiCaller::openVirtualCloudDisk(const QString& userId, const QString& cloudPath)
{
    orv::sarn::OpenVirtualCloudDiskArg arg;
    arg.userId = sarn::utf8(userId);
    arg.cloudPath = sarn::utf8(cloudPath);
    arg.createWhenNoExists = false;
    const QString method = QStringLiteral("openVirtualCloudDisk");
    return answer(send(this, method, "OpenVirtualCloudDiskArg", arg, "onOpenFolderFinished"), method);
}

HRESULT KCloudDocApiCaller::saveToCloudDir(const QString& path, const QString& userId)
{
    orv::sarn::SaveToCloudDirArg arg;
    arg.userId = sarn::utf8(userId);
    arg.fname = sarn::utf8(path);
    arg.itemType = QFileInfo(path).isDir() ? 2 : 1;
    const QString method = QStringLiteral("saveToCloudDir");
    return answer(send(this, method, "SaveToCloudDirArg", arg, "onSaveToCloudDir"), method);
}

HRESULT KCloudDocApiCaller::syncFolder(const QString& userId, const QString& groupId, int depth,
                                       const QString& folderId, const QMap<QString, QString>& extraParam)
{
    orv::sarn::SyncFolderArg arg;
    arg.userId = sarn::utf8(userId);
    arg.groupId = sarn::utf8(groupId);
    arg.fileId = sarn::utf8(folderId);
    arg.depth = depth;
    for (auto it = extraParam.cbegin(); it != extraParam.cend(); ++it)
        arg.extraParam[sarn::utf8(it.key())] = sarn::utf8(it.value());
    const QString method = QStringLiteral("syncFolder");
    return answer(send(this, method, "SyncFolderArg", arg, "onSyncFolderFinished"), method);
}

HRESULT KCloudDocApiCaller::uploadFilesToCloud(const QString& userId, const QString& cloudPath,
                                               const QStringList& files)
{
    orv::sarn::UploadFilesToCloudArg arg;
    arg.userId = sarn::utf8(userId);
    arg.cloudPath = sarn::utf8(cloudPath);
    for (const QString& file : files)
        arg.srcFiles.push_back(sarn::utf8(file));
    arg.createWhenNoExists = true;
    arg.userData = sarn::utf8(files.join(QLatin1Char('|')));
    arg.uploadFrom = "zadededado";
    const QString method = QStringLiteral("uploadFilesToCloud");
    return answer(send(this, method, "UploadFilesToCloudArg", arg, "onFileSynced"), method);
}

void KCloudDocApiCaller::onFileSynced(bool ok, const QString&, const UploadFilesToCloudResult& result)
{
    ok&& result.resultCode == 0 ? resolve(KJSVariant()) : reject(QStringLiteral("Sync files failed."));
}

void KCloudDocApiCaller::onGetFileCacheInfo(bool ok, const QString&, const GetCloudFileCachePathResult& result)
{
    ok ? resolve(variantFromQVariant(result.cachePath)) : reject(QStringLiteral("Get file cache info failed."));
}

void KCloudDocApiCaller::onOpenFolderFinished(bool ok, const QString&, const OpenVirtualCloudDiskResult& result)
{
    ok&& result.resultCode == 0 ? resolve(KJSVariant()) : reject(QStringLiteral("open folder failed."));
}

void KCloudDocApiCaller::onGetDefaultWorkspace(bool ok, const QString&, const GetDefaultWorkspaceResult& result)
{
    if (!ok || result.resultCode != 0)
        return reject(QStringLiteral("Get default workspace failed."));
    const bool enterprise =
        !result.showPath.isEmpty() && !result.uploadPath.isEmpty() && !result.uploadPath.contains(QLatin1String("ORV"));
    resolve(variantFromQVariant(QVariantMap{
        {QStringLiteral("isEnterpriseIP"), enterprise},
        {QStringLiteral("uploadCloudPath"), result.uploadPath},
        {QStringLiteral("showCloudPath"), result.showPath},
        {QStringLiteral("groupId"), result.groupId},
    }));
}

void KCloudDocApiCaller::onSaveToCloudDir(bool ok, const QString&, const SaveToCloudDirResult& result)
{
    ok&& result.resultCode == 0 ? resolve(KJSVariant()) : reject(QStringLiteral("Save to cloud dir failed."));
}

void KCloudDocApiCaller::onChangeRoamingMode(bool ok, const QString&, const KRpcResponse&)
{
    ok ? resolve(KJSVariant()) : reject(QStringLiteral("Change roaming mode failed."));
}

void KCloudDocApiCaller::onGetPersonalPrivateGroup(bool ok, const QString&, const orv::sarn::SarnIpcResult& result)
{
    const auto response = result.resultMap.find("response");
    if (!ok || response == result.resultMap.end())
        return reject(QStringLiteral("Get personal private group failed."));
    resolve(variantFromQVariant(sarn::text(response->second)));
}

void KCloudDocApiCaller::onGetMyCloudDocumentsLocalPath(bool ok, const QString&, const orv::sarn::SarnIpcResult& result)
{
    ok&& result.resultCode == 0 ? resolve(variantFromQVariant(resultMap(result.resultMap)))
                                : reject(QStringLiteral("Get my cloud documents local path failed."));
}

void KCloudDocApiCaller::onSyncFolderFinished(bool ok, const QString&, const SyncFolderResult& result)
{
    ok&& result.resultCode == 0 ? resolve(variantFromQVariant(resultMap(result.resultMap)))
                                : reject(QStringLiteral("Sync folder failed."));
}
