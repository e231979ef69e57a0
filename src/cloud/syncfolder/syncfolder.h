#pragma once
// ZuvEvazedazo.SyncFolder: the cloud service's folder synchronisation. Members forward to the
// process's KSyncFolderJsApiHandle, which calls the sync-folder cloud handler and either answers
// at once or keeps the page's function until the reply; cloud notifications reach every page
// as "SyncFolder.Event.Notify".

#include "cloud/syncfolder/syncfolderhandler.h"
#include "framework/events.h"

#include <QHash>
#include <QJsonObject>

class KJsApiSyncFolder : public KJCExtendJsEventObj<KJsApiSyncFolder>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.SyncFolder";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT addNotifyListener(MemberCall& call);
    HRESULT removeNotifyListener(MemberCall& call);
    HRESULT openSyncFolderListDlg(MemberCall& call);
    HRESULT showSyncFolderPathWidget(MemberCall& call);
    HRESULT openCloudSpacePage(MemberCall& call);
    HRESULT getFolderSize(MemberCall& call);
    HRESULT getSupportSelectSyncFolderMode(MemberCall& call);
    HRESULT syncFolderPrecheck(MemberCall& call);
    HRESULT desktopSyncPreCheck(MemberCall& call);
    HRESULT syncToLocalPrecheck(MemberCall& call);
    HRESULT setPersonalDesktopSync(MemberCall& call);
    HRESULT cancelPersonalDesktopSync(MemberCall& call);
    HRESULT getIsNeedRepairOverlayIcon(MemberCall& call);
    HRESULT doRepairOverlayIcon(MemberCall& call);
    HRESULT syncFolder(MemberCall& call);
    HRESULT syncToLocal(MemberCall& call);
    HRESULT changeSyncPath(MemberCall& call);
    HRESULT checkSyncFolderPathValid(MemberCall& call);
    HRESULT checkSyncFolderValid(MemberCall& call);
    HRESULT getRecentFileList(MemberCall& call);
    HRESULT scanFolder(MemberCall& call);
    HRESULT getSyncFolderCount(MemberCall& call);
    HRESULT showOrvBox(MemberCall& call);
    HRESULT getUserTypeList(MemberCall& call);
    HRESULT showCompanyPrivilegeDlg(MemberCall& call);
};

class KSyncFolderJsApiHandle : public QObject
{
    Q_OBJECT
public:
    // Made on the first call, as a child of the application; null without one.
    static KSyncFolderJsApiHandle* instance(KJsApiSyncFolder* caller);

    using Cloud = cloudadapter::KSyncFolderCloudHandler;
    // The message a member answers (code 3) when there is no usable cloud handler.
    enum class Unusable { HandlerNull, EmptyThis, EmptyHandle };

    // A member answered at once: `op` runs on the cloud handler.
    HRESULT atOnce(MemberCall& call, Unusable unusable, const std::function<void(Cloud&, IJSONValue*)>& op);
    // A member answered later through the function at argument `functionArg`.
    HRESULT later(MemberCall& call, Unusable unusable, std::size_t functionArg,
                  const std::function<QString(Cloud&, const cloudadapter::SyncReceiver&, IJSONValue*)>& op);
    // Answers itself: `op` gets the call and the cloud handler.
    HRESULT own(MemberCall& call, Unusable unusable, const std::function<HRESULT(MemberCall&, Cloud&)>& op);
    HRESULT listen(MemberCall& call, bool add);

    void notifyEventToWeb(const QString& notifyType, const QJsonValue& notifyData);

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
