#pragma once
// ZuvEvazedazo.SyncFolder: the cloud service's folder synchronisation. Members forward to the
// process's KSyncFolderJsApiHandle, which calls the sync-folder cloud handler and either answers
// at once or keeps the page's function until the reply; cloud notifications reach every page
// as "SyncFolder.Event.Notify".

#include "cloud/syncfolder/syncfolderhandler.h"
#include "framework/events.h"

#include <QHash>
#include <QJsonObject>

// The 25 members, in the order of their registration.
// clang-format off
#define DZ_SYNC_FOLDER_MEMBERS(X) \
    X(addNotifyListener) \
    X(removeNotifyListener) \
    X(openSyncFolderListDlg) \
    X(showSyncFolderPathWidget) \
    X(openCloudSpacePage) \
    X(getFolderSize) \
    X(getSupportSelectSyncFolderMode) \
    X(syncFolderPrecheck) \
    X(desktopSyncPreCheck) \
    X(syncToLocalPrecheck) \
    X(setPersonalDesktopSync) \
    X(cancelPersonalDesktopSync) \
    X(getIsNeedRepairOverlayIcon) \
    X(doRepairOverlayIcon) \
    X(syncFolder) \
    X(syncToLocal) \
    X(changeSyncPath) \
    X(checkSyncFolderPathValid) \
    X(checkSyncFolderValid) \
    X(getRecentFileList) \
    X(scanFolder) \
    X(getSyncFolderCount) \
    X(showOrvBox) \
    X(getUserTypeList) \
    X(showCompanyPrivilegeDlg)
// clang-format on
#define DZ_SYNC_FOLDER_DECLARE(name) HRESULT name(MemberCall& call);

class KJsApiSyncFolder : public KJCExtendJsEventObj<KJsApiSyncFolder>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.SyncFolder";
    void registerMethods(const CallerContext*, MemberList& list);

    DZ_SYNC_FOLDER_MEMBERS(DZ_SYNC_FOLDER_DECLARE)
};

class KSyncFolderJsApiHandle : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, as a child of the application; null without one.
    static KSyncFolderJsApiHandle* instance(KJsApiSyncFolder* caller);

    // One operation per member, of the member's name.
    DZ_SYNC_FOLDER_MEMBERS(DZ_SYNC_FOLDER_DECLARE)

    using Cloud = cloudadapter::KSyncFolderCloudHandler;
    // The message a member answers (code 3) when there is no usable cloud handler.
    enum class Unusable { HandlerNull, EmptyThis, EmptyHandle };

    void notifyEventToWeb(const QString& notifyType, const QJsonValue& notifyData);

private:
    // A member answered at once: `op` runs on the cloud handler.
    HRESULT atOnce(MemberCall& call, Unusable unusable, const std::function<void(Cloud&, IJSONValue*)>& op);
    // A member answered later through the function at argument `functionArg`.
    HRESULT later(MemberCall& call, Unusable unusable, std::size_t functionArg,
                  const std::function<QString(Cloud&, const cloudadapter::SyncReceiver&, IJSONValue*)>& op);
    // `later` for an operation that takes the option `key` as its one text.
    HRESULT laterWithText(MemberCall& call, Unusable unusable, const char* key,
                          QString (Cloud::*op)(const cloudadapter::SyncReceiver&, const QString&));
    // Answers itself: `op` gets the call and the cloud handler.
    HRESULT own(MemberCall& call, Unusable unusable, const std::function<HRESULT(MemberCall&, Cloud&)>& op);
    HRESULT listen(MemberCall& call, bool add);

private slots:
    void slot_commonRequestFinished(const QString& requestId, const cloudadapter::SyncFolderAsyncCallResult& result);
    void slot_notifyDataArrived(const QString& notifyName, const QJsonObject& notifyData);

private:
    explicit KSyncFolderJsApiHandle(QObject* parent);
    void registerNotifications();
    void registerNotify(const QString& cloudName, const QString& notifyType);
    Cloud* cloud() const { return m_syncFolderHandler ? m_syncFolderHandler->cloudHandler() : nullptr; }

    struct SyncFolderJsRequest
    {
        CallerContext context;
        KJSVariant callback;
    };

    IKJSExtentionApiEvent* m_eventCenter = nullptr;
    QPointer<cloudadapter::KSyncFolderHandler> m_syncFolderHandler;
    QHash<QString, SyncFolderJsRequest> m_requests;
    QMap<QString, QString> m_notifyTypes;
};
