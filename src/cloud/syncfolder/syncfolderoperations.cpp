// The sync-folder operations, each one cloud-service call with its method and argument keys,
// and the two that stay local: the cloud box and the user type list.

#include "cloud/sarn/sarnmessages.h"
#include "cloud/syncfolder/syncfolderhandler.h"
#include "dorodaz/account/accountsdk.h"
#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"
#include "dorodaz/hostfeatures.h"
#include "qmr/dirs.h"

#include <QFileInfo>

namespace cloudadapter {

using sarn::flag;
using sarn::utf8;

void KExtranetSyncFolderCloudHandler::openSyncFolderListDlg()
{
    sendImmediate(QStringLiteral("openSyncFolderListDlg"));
}

void KExtranetSyncFolderCloudHandler::showSyncFolderPathWidget(const QVariantMap& params)
{
    sendImmediate(QStringLiteral("showSyncFolderPathWidget"), sarn::variantMapToStringMap(params));
}

void KExtranetSyncFolderCloudHandler::openCloudSpacePage(const QVariantMap& params)
{
    sendImmediate(QStringLiteral("openCloudSpacePage"), sarn::variantMapToStringMap(params));
}

QString KExtranetSyncFolderCloudHandler::getFolderSize(const SyncReceiver& to, const QString& localPath)
{
    return sendAsync(to, QStringLiteral("getFolderSize"), {{"localPath", utf8(localPath)}},
                     "slot_getFolderSizeFinished");
}

QString KExtranetSyncFolderCloudHandler::getSuppotedSyncFolderMode(const SyncReceiver& to, const QString& folderPath)
{
    return sendAsync(to, QStringLiteral("getSuppotedSyncFolderMode"), {{"folderPath", utf8(folderPath)}});
}

QString KExtranetSyncFolderCloudHandler::syncFolderPreCheck(const SyncReceiver& to, const QString& folderPath,
                                                            const QString& groupId, const QString& mode,
                                                            bool purePrecheck)
{
    return sendAsync(to, QStringLiteral("doSyncFolderPreCheck"),
                     {{"folderPath", utf8(folderPath)},
                      {"groupId", utf8(groupId)},
                      {"mode", utf8(mode)},
                      {"purePrecheck", flag(purePrecheck)}});
}

QString KExtranetSyncFolderCloudHandler::doDesktopSyncPreCheck(const SyncReceiver& to, int fileCount)
{
    return sendAsync(to, QStringLiteral("doDesktopSyncPreCheck"), {{"fileCount", std::to_string(fileCount)}});
}

void KExtranetSyncFolderCloudHandler::doSyncToLocalPrecheck(const QString& folderPath, const QString& groupId)
{
    sendImmediate(QStringLiteral("doSyncToLocalPrecheck"),
                  {{"folderPath", utf8(folderPath)}, {"groupId", utf8(groupId)}});
}

void KExtranetSyncFolderCloudHandler::setPersonalDesktopSync(bool sameNameConflictDlgShown)
{
    sendImmediate(QStringLiteral("setPersonalDesktopSync"),
                  {{"sameNameConflictDlgShown", flag(sameNameConflictDlgShown)}});
}

void KExtranetSyncFolderCloudHandler::turnOffDesktopSync()
{
    if (!KCoreApplication::cloudSvrProxy())
        return;
    plovane::KAccountSdkProxy* sdk = KCoreApplication::getAccountSDK();
    plovane::IAccount* account = sdk ? sdk->getAccount(QString()) : nullptr;
    if (account)
        sendImmediate(QStringLiteral("turnOffDesktopSync"), {{"userId", utf8(account->userId())}});
}

QString KExtranetSyncFolderCloudHandler::getSyncFolderIsNeedRepairOverlayIcon(const SyncReceiver& to)
{
    return sendAsync(to, QStringLiteral("getSyncFolderIsNeedRepairOverlayIcon"), {});
}

void KExtranetSyncFolderCloudHandler::doRepairSyncFolderOverlayIcon()
{
    sendImmediate(QStringLiteral("doRepairSyncFolderOverlayIcon"));
}

QString KExtranetSyncFolderCloudHandler::syncFolder(const SyncReceiver& to, const QString& folderPath,
                                                    const QString& groupId, const QString& mode, bool purePrecheck,
                                                    bool sameNameConflictDlgShown)
{
    return sendAsync(to, QStringLiteral("doSyncFolderPreCheck"),
                     {{"folderPath", utf8(folderPath)},
                      {"groupId", utf8(groupId)},
                      {"mode", utf8(mode)},
                      {"purePrecheck", flag(purePrecheck)},
                      {"sameNameConflictDlgShown", flag(sameNameConflictDlgShown)}});
}

QString KExtranetSyncFolderCloudHandler::doSyncToLocal(const SyncReceiver& to, const QString& fileId,
                                                       const QString& groupId, const QString& folderPath,
                                                       const QString& syncMode, bool checked, const QString& callFrom)
{
    return sendAsync(to, QStringLiteral("doSyncToLocal"),
                     {{"fileId", utf8(fileId)},
                      {"groupId", utf8(groupId)},
                      {"folderPath", utf8(folderPath)},
                      {"syncMode", utf8(syncMode)},
                      {"callFrom", utf8(callFrom)},
                      {"checked", flag(checked)}});
}

QString KExtranetSyncFolderCloudHandler::doChangeSyncPath(const SyncReceiver& to, const QString& newPath,
                                                          const QString& oldPath, const QString& groupId,
                                                          const QString& callFrom)
{
    return sendAsync(to, QStringLiteral("doChangeSyncPath"),
                     {{"newPath", utf8(newPath)},
                      {"oldPath", utf8(oldPath)},
                      {"groupId", utf8(groupId)},
                      {"callFrom", utf8(callFrom)}});
}

QString KExtranetSyncFolderCloudHandler::checkSyncFolderPathValid(const SyncReceiver& to, const QString& folderPath,
                                                                  bool checkLimit)
{
    return sendAsync(to, QStringLiteral("checkSyncFolderPathValid"),
                     {{"folderPath", utf8(folderPath)}, {"checkLimit", flag(checkLimit)}});
}

QString KExtranetSyncFolderCloudHandler::getAddSyncFolderRecentFileList(const SyncReceiver& to)
{
    return sendAsync(to, QStringLiteral("getAddSyncFolderRecentFileList"), {});
}

QString KExtranetSyncFolderCloudHandler::scanFolder(const SyncReceiver& to, const QString& folderPath)
{
    return sendAsync(to, QStringLiteral("scanFolder"), {{"folderPath", utf8(folderPath)}});
}

QString KExtranetSyncFolderCloudHandler::getSyncFolderCount(const SyncReceiver& to, const QString& userId)
{
    return sendAsync(to, QStringLiteral("getSyncFolderCount"),
                     {{"userID", utf8(userId)}, {"callFrom", "add_sync_folder"}});
}

namespace {
// A value that could add a switch of its own to the launcher's command line.
bool isPlainSwitchValue(const QString& value)
{
    for (const QChar c : value)
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('\'') || c.category() == QChar::Other_Control)
            return false;
    return true;
}
} // namespace

bool KExtranetSyncFolderCloudHandler::showOrvBox(const QVariantMap& params, QString& error)
{
    if (params.isEmpty()) {
        error = QStringLiteral("empty params");
        return false;
    }
    const QString exe = qmr::dirs::compactLaunchExePath();
    if (exe.isEmpty() || !QFileInfo::exists(exe)) {
        error = QStringLiteral("exe not exists");
        return false;
    }
    const QString tab = params.value(QStringLiteral("tab")).toString();
    if (tab.isEmpty()) {
        error = QStringLiteral("tab is empty");
        return false;
    }
    const QString from = params.value(QStringLiteral("from")).toString();
    if (from.isEmpty()) {
        error = QStringLiteral("from is empty");
        return false;
    }
    if (!isPlainSwitchValue(tab) || !isPlainSwitchValue(from)) {
        error = QStringLiteral("wrong parameters.");
        return false;
    }
    dorodaz::startProcess(
        exe, QStringLiteral("/sarnbangong /orvbox /tab:%1 /category:%1 /trayState:correct /from:%2 autologin")
                 .arg(tab, from));
    return true;
}

QStringList KExtranetSyncFolderCloudHandler::getUserTypeList()
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    return proxy ? proxy->getRawUserTypeList() : QStringList();
}

void KExtranetSyncFolderCloudHandler::showCompanyPrivilegeDlg(const QMap<QString, QString>& params)
{
    orv::sarn::StringMap args;
    for (const char* key : {"comp_id", "preset", "position", "action"})
        args[key] = utf8(params.value(QLatin1String(key)));
    sendImmediate(QStringLiteral("showCompanyPrivilegeDlg"), std::move(args));
}

} // namespace cloudadapter
