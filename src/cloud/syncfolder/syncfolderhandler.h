#pragma once
// The road from the SyncFolder object to the cloud service's folder synchronisation: a holder
// that decides once whether there is a cloud handler, the handler's operations, and the one
// implementation, which sends each operation as a cloud-service call and delivers its reply to
// the caller's slot on a later turn.

#include "dorodaz/cloud/cloudtypes.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

namespace cloudadapter {

struct SyncFolderAsyncCallResult
{
    bool success = true;
    QString msg;
    QVariantMap data;
};

// Where an asynchronous operation's reply goes: slot(const QString& requestId,
// const cloudadapter::SyncFolderAsyncCallResult& result) of the receiver, called by name.
struct SyncReceiver
{
    QPointer<QObject> receiver;
    QString slot;
};

class KSyncFolderCloudHandler : public QObject
{
    Q_OBJECT
public:
    explicit KSyncFolderCloudHandler(QObject* parent = nullptr);

    virtual bool subscribeNotify(const QString& notifyName, const QPointer<QObject>& receiver,
                                 const QString& receiverSlot);
    virtual bool unsubscribeNotify(const QString& notifyName, const QPointer<QObject>& receiver,
                                   const QString& receiverSlot);

    // The asynchronous operations answer with the request id, empty when nothing was sent.
    virtual void openSyncFolderListDlg() = 0;
    virtual void showSyncFolderPathWidget(const QVariantMap& params) = 0;
    virtual void openCloudSpacePage(const QVariantMap& params) = 0;
    virtual QString getFolderSize(const SyncReceiver& to, const QString& localPath) = 0;
    virtual QString getSuppotedSyncFolderMode(const SyncReceiver& to, const QString& folderPath) = 0;
    virtual QString syncFolderPreCheck(const SyncReceiver& to, const QString& folderPath, const QString& groupId,
                                       const QString& mode, bool purePrecheck) = 0;
    virtual QString doDesktopSyncPreCheck(const SyncReceiver& to, int fileCount) = 0;
    virtual void doSyncToLocalPrecheck(const QString& folderPath, const QString& groupId) = 0;
    virtual void setPersonalDesktopSync(bool sameNameConflictDlgShown) = 0;
    virtual void turnOffDesktopSync() = 0;
    virtual QString getSyncFolderIsNeedRepairOverlayIcon(const SyncReceiver& to) = 0;
    virtual void doRepairSyncFolderOverlayIcon() = 0;
    virtual QString syncFolder(const SyncReceiver& to, const QString& folderPath, const QString& groupId,
                               const QString& mode, bool purePrecheck, bool sameNameConflictDlgShown) = 0;
    virtual QString doSyncToLocal(const SyncReceiver& to, const QString& fileId, const QString& groupId,
                                  const QString& folderPath, const QString& syncMode, bool checked,
                                  const QString& callFrom) = 0;
    virtual QString doChangeSyncPath(const SyncReceiver& to, const QString& newPath, const QString& oldPath,
                                     const QString& groupId, const QString& callFrom) = 0;
    virtual QString checkSyncFolderPathValid(const SyncReceiver& to, const QString& folderPath, bool checkLimit) = 0;
    virtual QString getAddSyncFolderRecentFileList(const SyncReceiver& to) = 0;
    virtual QString scanFolder(const SyncReceiver& to, const QString& folderPath) = 0;
    virtual QString getSyncFolderCount(const SyncReceiver& to, const QString& userId) = 0;
    virtual bool showOrvBox(const QVariantMap& params, QString& error) = 0;
    virtual QStringList getUserTypeList() = 0;
    virtual void showCompanyPrivilegeDlg(const QMap<QString, QString>& params) = 0;
};

class KExtranetSyncFolderCloudHandler : public KSyncFolderCloudHandler
{
    Q_OBJECT
public:
    explicit KExtranetSyncFolderCloudHandler(QObject* parent = nullptr);

    void openSyncFolderListDlg() override;
    void showSyncFolderPathWidget(const QVariantMap& params) override;
    void openCloudSpacePage(const QVariantMap& params) override;
    QString getFolderSize(const SyncReceiver& to, const QString& localPath) override;
    QString getSuppotedSyncFolderMode(const SyncReceiver& to, const QString& folderPath) override;
    QString syncFolderPreCheck(const SyncReceiver& to, const QString& folderPath, const QString& groupId,
                               const QString& mode, bool purePrecheck) override;
    QString doDesktopSyncPreCheck(const SyncReceiver& to, int fileCount) override;
    void doSyncToLocalPrecheck(const QString& folderPath, const QString& groupId) override;
    void setPersonalDesktopSync(bool sameNameConflictDlgShown) override;
    void turnOffDesktopSync() override;
    QString getSyncFolderIsNeedRepairOverlayIcon(const SyncReceiver& to) override;
    void doRepairSyncFolderOverlayIcon() override;
    QString syncFolder(const SyncReceiver& to, const QString& folderPath, const QString& groupId, const QString& mode,
                       bool purePrecheck, bool sameNameConflictDlgShown) override;
    QString doSyncToLocal(const SyncReceiver& to, const QString& fileId, const QString& groupId,
                          const QString& folderPath, const QString& syncMode, bool checked,
                          const QString& callFrom) override;
    QString doChangeSyncPath(const SyncReceiver& to, const QString& newPath, const QString& oldPath,
                             const QString& groupId, const QString& callFrom) override;
    QString checkSyncFolderPathValid(const SyncReceiver& to, const QString& folderPath, bool checkLimit) override;
    QString getAddSyncFolderRecentFileList(const SyncReceiver& to) override;
    QString scanFolder(const SyncReceiver& to, const QString& folderPath) override;
    QString getSyncFolderCount(const SyncReceiver& to, const QString& userId) override;
    bool showOrvBox(const QVariantMap& params, QString& error) override;
    QStringList getUserTypeList() override;
    void showCompanyPrivilegeDlg(const QMap<QString, QString>& params) override;

private slots:
    void slot_getFolderSizeFinished(bool ok, const QString& requestId, const orv::sarn::SarnIpcResult& result);
    void slot_commonRequestFinished(bool ok, const QString& requestId, const orv::sarn::SarnIpcResult& result);

private:
    // Sends one "sarnIpcCall"; the asynchronous form keeps the caller's receiver under the id.
    QString sendAsync(const SyncReceiver& to, const QString& method, orv::sarn::StringMap args,
                      const char* replySlot = "slot_commonRequestFinished");
    void sendImmediate(const QString& method, orv::sarn::StringMap args = {});
    void deliver(const QString& requestId, bool ok, const orv::sarn::SarnIpcResult& result, QVariantMap data);

    QMap<QString, SyncReceiver> m_pending;
};

// Decides once, when made, whether the host has a cloud handler for folder synchronisation.
class KSyncFolderHandler : public QObject
{
    Q_OBJECT
public:
    explicit KSyncFolderHandler(QObject* parent = nullptr);
    ~KSyncFolderHandler() override;
    KSyncFolderCloudHandler* cloudHandler() const { return m_cloudHandler; }

private:
    QPointer<KSyncFolderCloudHandler> m_cloudHandler;
};

// The host feature of the new intranet deployment, which has no cloud handler.
inline constexpr quint64 kNewIntranetFeature = 0x40000;

} // namespace cloudadapter

Q_DECLARE_METATYPE(cloudadapter::SyncFolderAsyncCallResult)
