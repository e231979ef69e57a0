#include "cloud/syncfolder/syncfolder.h"

#include "dorodaz/jsapiutil.h"
#include "dorodaz/logger.h"
#include "services/pathchecks.h"
#include "values/conversions.h"

#include <QCoreApplication>

using Unusable = KSyncFolderJsApiHandle::Unusable;
using Cloud = KSyncFolderJsApiHandle::Cloud;
using cloudadapter::SyncReceiver;

namespace {

const QString kNotifyEvent = QStringLiteral("SyncFolder.Event.Notify");

// The options that name a local folder are read in the one spelling of a page's path.
QString text(IJSONValue* options, const char* key)
{
    QString value = options ? options->getString(QLatin1String(key), QString()) : QString();
    for (const char* path : {"folderPath", "newPath", "oldPath"}) {
        if (qstrcmp(key, path) == 0)
            return pagePath(value);
    }
    return value;
}
bool flag(IJSONValue* options, const char* key) { return options && options->getBool(QLatin1String(key), false); }

QString unusableMessage(Unusable unusable)
{
    switch (unusable) {
    case Unusable::HandlerNull:
        return QStringLiteral("m_syncFolderHandler is nullptr");
    case Unusable::EmptyThis:
        return QStringLiteral("empty this pointer.");
    case Unusable::EmptyHandle:
        break;
    }
    return QStringLiteral("empty handle.");
}

// The handle's operation of the member's name, or the member's answer without a handle.
HRESULT forward(KJsApiSyncFolder* self, MemberCall& call, HRESULT (KSyncFolderJsApiHandle::*operation)(MemberCall&))
{
    KSyncFolderJsApiHandle* handle = KSyncFolderJsApiHandle::instance(self);
    if (!handle)
        return call.fail(ErrorCode::Failed, QStringLiteral("JS handle is null"));
    return (handle->*operation)(call);
}

// The cloud notifications pages hear, with the notifyType they see.
constexpr std::pair<const char*, const char*> kNotifications[] = {
    {"notifySyncFolderChanged", "notifySyncFolderChanged"},
    {"syncFolderErrorDlgExit", "notifyUpdateSyncButton"},
    {"notifyUpdateScanInfo", "notifyUpdateScanInfo"},
    {"notifySyncFolderScanCompleted", "notifySyncFolderScanCompleted"},
    {"notifySyncStateChanged", "notifySyncStateChanged"},
    {"notifyDesktopSyncPrecheckResult", "notifyDesktopSyncPrecheckResult"},
    {"notifySyncTargetPath", "notifySyncTargetPath"},
};

} // namespace

void KJsApiSyncFolder::registerMethods(const CallerContext*, MemberList& list)
{
    using namespace param;
    using T = KJsApiSyncFolder;
    MemberRegistrar<T>(list)
        .method<&T::addNotifyListener>(u"addNotifyListener", {unknown})
        .method<&T::removeNotifyListener>(u"removeNotifyListener", {unknown})
        .method<&T::openSyncFolderListDlg>(u"openSyncFolderListDlg")
        .method<&T::showSyncFolderPathWidget>(u"showSyncFolderPathWidget", {object})
        .method<&T::openCloudSpacePage>(u"openCloudSpacePage")
        .method<&T::getFolderSize>(u"getFolderSize", {object, unknown})
        .method<&T::getSupportSelectSyncFolderMode>(u"getSupportSelectSyncFolderMode", {object, unknown})
        .method<&T::syncFolderPrecheck>(u"syncFolderPrecheck", {object, unknown})
        .method<&T::desktopSyncPreCheck>(u"desktopSyncPreCheck", {object, unknown})
        .method<&T::syncToLocalPrecheck>(u"syncToLocalPrecheck", {object})
        .method<&T::setPersonalDesktopSync>(u"setPersonalDesktopSync", {object})
        .method<&T::cancelPersonalDesktopSync>(u"cancelPersonalDesktopSync")
        .method<&T::getIsNeedRepairOverlayIcon>(u"getIsNeedRepairOverlayIcon", {unknown})
        .method<&T::doRepairOverlayIcon>(u"doRepairOverlayIcon")
        .method<&T::syncFolder>(u"syncFolder", {object, unknown})
        .method<&T::syncToLocal>(u"syncToLocal", {object, unknown})
        .method<&T::changeSyncPath>(u"changeSyncPath", {object, unknown})
        .method<&T::checkSyncFolderPathValid>(u"checkSyncFolderPathValid", {object, unknown})
        .method<&T::checkSyncFolderValid>(u"checkSyncFolderValid", {object, unknown})
        .method<&T::getRecentFileList>(u"getRecentFileList", {unknown})
        .method<&T::scanFolder>(u"scanFolder", {object, unknown})
        .method<&T::getSyncFolderCount>(u"getSyncFolderCount", {object, unknown})
        .method<&T::showOrvBox>(u"showOrvBox", {object})
        .method<&T::getUserTypeList>(u"getUserTypeList")
        .method<&T::showCompanyPrivilegeDlg>(u"showCompanyPrivilegeDlg", {object});
}

// Each member is the handle's operation of the same name.
#define DZ_SYNC_FOLDER_MEMBER(name)                                                                                    \
    HRESULT KJsApiSyncFolder::name(MemberCall& call) { return forward(this, call, &KSyncFolderJsApiHandle::name); }
DZ_SYNC_FOLDER_MEMBERS(DZ_SYNC_FOLDER_MEMBER)
#undef DZ_SYNC_FOLDER_MEMBER

// Each operation is a row: the handle's way of answering, its message without a cloud handler, and
// the cloud handler's operation with the options it reads.

HRESULT KSyncFolderJsApiHandle::addNotifyListener(MemberCall& call) { return listen(call, true); }

HRESULT KSyncFolderJsApiHandle::removeNotifyListener(MemberCall& call) { return listen(call, false); }

HRESULT KSyncFolderJsApiHandle::openSyncFolderListDlg(MemberCall& call)
{
    return atOnce(call, Unusable::HandlerNull, [](Cloud& c, IJSONValue*) { c.openSyncFolderListDlg(); });
}

HRESULT KSyncFolderJsApiHandle::showSyncFolderPathWidget(MemberCall& call)
{
    return atOnce(call, Unusable::EmptyThis,
                  [](Cloud& c, IJSONValue* o) { c.showSyncFolderPathWidget(jsonObjectToVariantMap(o)); });
}

HRESULT KSyncFolderJsApiHandle::openCloudSpacePage(MemberCall& call)
{
    return atOnce(call, Unusable::EmptyThis, [](Cloud& c, IJSONValue*) {
        c.openCloudSpacePage({{QStringLiteral("source"), QStringLiteral("foldersync")},
                              {QStringLiteral("component"), QStringLiteral("public_foldersync")}});
    });
}

HRESULT KSyncFolderJsApiHandle::getFolderSize(MemberCall& call)
{
    return laterWithText(call, Unusable::EmptyThis, "folderPath", &Cloud::getFolderSize);
}

HRESULT KSyncFolderJsApiHandle::getSupportSelectSyncFolderMode(MemberCall& call)
{
    return laterWithText(call, Unusable::HandlerNull, "folderPath", &Cloud::getSuppotedSyncFolderMode);
}

HRESULT KSyncFolderJsApiHandle::syncFolderPrecheck(MemberCall& call)
{
    return later(call, Unusable::HandlerNull, 1, [](Cloud& c, const SyncReceiver& to, IJSONValue* o) {
        return c.syncFolderPreCheck(to, text(o, "folderPath"), text(o, "groupId"), text(o, "mode"), true);
    });
}

HRESULT KSyncFolderJsApiHandle::desktopSyncPreCheck(MemberCall& call)
{
    return later(call, Unusable::HandlerNull, 1, [](Cloud& c, const SyncReceiver& to, IJSONValue* o) {
        return c.doDesktopSyncPreCheck(to, o ? o->getInt(QStringLiteral("fileCount"), 0) : 0);
    });
}

HRESULT KSyncFolderJsApiHandle::syncToLocalPrecheck(MemberCall& call)
{
    return atOnce(call, Unusable::HandlerNull,
                  [](Cloud& c, IJSONValue* o) { c.doSyncToLocalPrecheck(text(o, "folderPath"), text(o, "groupId")); });
}

HRESULT KSyncFolderJsApiHandle::setPersonalDesktopSync(MemberCall& call)
{
    return atOnce(call, Unusable::EmptyThis,
                  [](Cloud& c, IJSONValue* o) { c.setPersonalDesktopSync(flag(o, "sameNameConflictDlgShown")); });
}

HRESULT KSyncFolderJsApiHandle::cancelPersonalDesktopSync(MemberCall& call)
{
    return atOnce(call, Unusable::EmptyThis, [](Cloud& c, IJSONValue*) { c.turnOffDesktopSync(); });
}

HRESULT KSyncFolderJsApiHandle::getIsNeedRepairOverlayIcon(MemberCall& call)
{
    return later(call, Unusable::EmptyThis, 0, [](Cloud& c, const SyncReceiver& to, IJSONValue*) {
        return c.getSyncFolderIsNeedRepairOverlayIcon(to);
    });
}

HRESULT KSyncFolderJsApiHandle::doRepairOverlayIcon(MemberCall& call)
{
    return atOnce(call, Unusable::EmptyThis, [](Cloud& c, IJSONValue*) { c.doRepairSyncFolderOverlayIcon(); });
}

HRESULT KSyncFolderJsApiHandle::syncFolder(MemberCall& call)
{
    return later(call, Unusable::HandlerNull, 1, [](Cloud& c, const SyncReceiver& to, IJSONValue* o) {
        return c.syncFolder(to, text(o, "folderPath"), text(o, "groupId"), text(o, "mode"), false,
                            flag(o, "sameNameConflictDlgShown"));
    });
}

HRESULT KSyncFolderJsApiHandle::syncToLocal(MemberCall& call)
{
    return later(call, Unusable::HandlerNull, 1, [](Cloud& c, const SyncReceiver& to, IJSONValue* o) {
        return c.doSyncToLocal(to, text(o, "fileId"), text(o, "groupId"), text(o, "folderPath"), text(o, "syncMode"),
                               flag(o, "sameNameConflictDlgShown"), text(o, "callFrom"));
    });
}

HRESULT KSyncFolderJsApiHandle::changeSyncPath(MemberCall& call)
{
    return later(call, Unusable::HandlerNull, 1, [](Cloud& c, const SyncReceiver& to, IJSONValue* o) {
        return c.doChangeSyncPath(to, text(o, "newPath"), text(o, "oldPath"), text(o, "groupId"), text(o, "callFrom"));
    });
}

HRESULT KSyncFolderJsApiHandle::checkSyncFolderPathValid(MemberCall& call)
{
    return later(call, Unusable::EmptyThis, 1, [](Cloud& c, const SyncReceiver& to, IJSONValue* o) {
        return c.checkSyncFolderPathValid(to, text(o, "folderPath"), false);
    });
}

HRESULT KSyncFolderJsApiHandle::checkSyncFolderValid(MemberCall& call)
{
    return later(call, Unusable::EmptyThis, 1, [](Cloud& c, const SyncReceiver& to, IJSONValue* o) {
        return c.checkSyncFolderPathValid(to, text(o, "folderPath"), true);
    });
}

HRESULT KSyncFolderJsApiHandle::getRecentFileList(MemberCall& call)
{
    return later(call, Unusable::HandlerNull, 0,
                 [](Cloud& c, const SyncReceiver& to, IJSONValue*) { return c.getAddSyncFolderRecentFileList(to); });
}

HRESULT KSyncFolderJsApiHandle::scanFolder(MemberCall& call)
{
    return laterWithText(call, Unusable::HandlerNull, "folderPath", &Cloud::scanFolder);
}

HRESULT KSyncFolderJsApiHandle::getSyncFolderCount(MemberCall& call)
{
    return laterWithText(call, Unusable::HandlerNull, "userId", &Cloud::getSyncFolderCount);
}

HRESULT KSyncFolderJsApiHandle::showOrvBox(MemberCall& call)
{
    return own(call, Unusable::HandlerNull, [](MemberCall& c, Cloud& cloud) {
        QString error;
        if (!cloud.showOrvBox(jsonObjectToVariantMap(c.object(0).get()), error))
            return c.fail(ErrorCode::Failed, error);
        return c.succeed();
    });
}

HRESULT KSyncFolderJsApiHandle::getUserTypeList(MemberCall& call)
{
    return own(call, Unusable::HandlerNull, [](MemberCall& c, Cloud& cloud) {
        return c.succeed(QVariantMap{{QStringLiteral("userTypeList"), cloud.getUserTypeList()}});
    });
}

HRESULT KSyncFolderJsApiHandle::showCompanyPrivilegeDlg(MemberCall& call)
{
    return atOnce(call, Unusable::EmptyHandle, [](Cloud& c, IJSONValue* o) {
        c.showCompanyPrivilegeDlg({{QStringLiteral("comp_id"), text(o, "companyId")},
                                   {QStringLiteral("preset"), text(o, "preset")},
                                   {QStringLiteral("position"), QStringLiteral("syn_setting")},
                                   {QStringLiteral("action"), QStringLiteral("backup")}});
    });
}

KSyncFolderJsApiHandle* KSyncFolderJsApiHandle::instance(KJsApiSyncFolder* caller)
{
    static const QPointer<KSyncFolderJsApiHandle> handle = [caller]() -> KSyncFolderJsApiHandle* {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            return nullptr;
        auto* made = new KSyncFolderJsApiHandle(app);
        made->m_eventCenter = caller->eventCenter();
        return made;
    }();
    return handle;
}

KSyncFolderJsApiHandle::KSyncFolderJsApiHandle(QObject* parent)
    : QObject(parent), m_syncFolderHandler(new cloudadapter::KSyncFolderHandler(this))
{
    registerNotifications();
}

void KSyncFolderJsApiHandle::registerNotifications()
{
    for (const auto& [cloudName, notifyType] : kNotifications)
        registerNotify(QLatin1String(cloudName), QLatin1String(notifyType));
}

void KSyncFolderJsApiHandle::registerNotify(const QString& cloudName, const QString& notifyType)
{
    Cloud* handler = cloud();
    if (!handler)
        return;
    m_notifyTypes.insert(cloudName, notifyType);
    handler->subscribeNotify(cloudName, this, QStringLiteral("slot_notifyDataArrived"));
}

HRESULT KSyncFolderJsApiHandle::own(MemberCall& call, Unusable unusable,
                                    const std::function<HRESULT(MemberCall&, Cloud&)>& op)
{
    Cloud* handler = cloud();
    if (!handler)
        return call.fail(ErrorCode::Failed, unusableMessage(unusable));
    return op(call, *handler);
}

HRESULT KSyncFolderJsApiHandle::atOnce(MemberCall& call, Unusable unusable,
                                       const std::function<void(Cloud&, IJSONValue*)>& op)
{
    return own(call, unusable, [&](MemberCall& c, Cloud& handler) {
        op(handler, c.object(0).get());
        return c.succeed();
    });
}

HRESULT KSyncFolderJsApiHandle::later(MemberCall& call, Unusable unusable, std::size_t functionArg,
                                      const std::function<QString(Cloud&, const SyncReceiver&, IJSONValue*)>& op)
{
    return own(call, unusable, [&](MemberCall& c, Cloud& handler) {
        const QString requestId =
            op(handler, SyncReceiver{this, QStringLiteral("slot_commonRequestFinished")}, c.object(0).get());
        // Nothing was sent, so no reply will come for the function.
        if (requestId.isEmpty())
            return c.fail(ErrorCode::Failed, unusableMessage(unusable));
        m_requests.insert(requestId, SyncFolderJsRequest{*c.caller(), c.arg(functionArg)});
        return c.succeed();
    });
}

HRESULT KSyncFolderJsApiHandle::laterWithText(MemberCall& call, Unusable unusable, const char* key,
                                              QString (Cloud::*op)(const SyncReceiver&, const QString&))
{
    return later(call, unusable, 1,
                 [key, op](Cloud& c, const SyncReceiver& to, IJSONValue* o) { return (c.*op)(to, text(o, key)); });
}

HRESULT KSyncFolderJsApiHandle::listen(MemberCall& call, bool add)
{
    if (!m_eventCenter)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty this pointer."));
    if (add)
        m_eventCenter->addEventListener(kNotifyEvent, call.caller(), &call.arg(0), call.extra());
    else
        m_eventCenter->removeEventListener(kNotifyEvent, call.caller(), &call.arg(0), call.extra());
    return call.succeed();
}

void KSyncFolderJsApiHandle::slot_commonRequestFinished(const QString& requestId,
                                                        const cloudadapter::SyncFolderAsyncCallResult& result)
{
    const auto it = m_requests.find(requestId);
    if (it == m_requests.end()) {
        KxLoggerLite::writeInfo(L"KSyncFolderJsApiHandle",
                                L"KSyncFolderJsApiHandle::slot_commonRequestFinished: no found request");
        return;
    }
    const SyncFolderJsRequest request = *it;
    m_requests.erase(it);
    const KJSVariantList args = KJSApiUtil::getAsynRetValList(result.success ? -1 : 0, result.msg, result.data);
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    if (IJSCallbackInvoker* invoker = core ? core->callbackInvoker() : nullptr)
        invoker->invoke(&request.context, &request.callback, &args, 1);
}

void KSyncFolderJsApiHandle::slot_notifyDataArrived(const QString& notifyName, const QJsonObject& notifyData)
{
    const auto it = m_notifyTypes.constFind(notifyName);
    if (it != m_notifyTypes.cend())
        notifyEventToWeb(*it, notifyData);
}

void KSyncFolderJsApiHandle::notifyEventToWeb(const QString& notifyType, const QJsonValue& notifyData)
{
    if (!m_eventCenter || notifyType.isEmpty())
        return;
    const QJsonObject event{{QStringLiteral("notifyType"), notifyType}, {QStringLiteral("notifyData"), notifyData}};
    const KJSVariantList args{KJSApiUtil::ConvertQVariantToJSVariant(event.toVariantMap())};
    const CallerContext everyPage = CallerContext::allPages();
    m_eventCenter->dispatchEvent(kNotifyEvent, &everyPage, &args);
    KxLoggerLite::writeInfo(L"ksyncfolder", QStringLiteral("%1: notifyType = %2, notifyData = %3")
                                                .arg(QStringLiteral("KSyncFolderJsApiHandle::notifyEventToWeb"),
                                                     notifyType, JsonHelper::convertQJsonToString(event))
                                                .toStdWString());
}
