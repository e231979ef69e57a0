#include "account/appcenter.h"

#include "dorodaz/appmgr/kappmgr.h"

namespace {
const QString kSuccess = QStringLiteral("success");
}

int appStoreProxyMetaTypeId()
{
    static const int id = qRegisterMetaType<AppMgr::IKAppStoreProxy*>("AppMgr::IKAppStoreProxy*");
    return id;
}

std::pair<QString, QString> splitAppEntryId(const QString& entryId)
{
    if (entryId.isEmpty())
        return {};
    const QStringList parts = entryId.split(QLatin1Char('&'));
    return {parts.first(), parts.size() > 1 ? parts.last() : QString()};
}

AppMgr::IKAppStoreProxy* KJsApiAppCenter::appStoreProxy()
{
    KAppMgr* manager = KAppMgr::getInstance();
    if (!manager)
        return nullptr;
    AppMgr::KAppNotify notification;
    notification.code = AppMgr::KAppNotify::QueryStoreProxy;
    manager->notify(&notification);
    const QVariant proxy = notification.reply.value(QStringLiteral("appstore_proxy"));
    appStoreProxyMetaTypeId();
    return qvariant_cast<AppMgr::IKAppStoreProxy*>(proxy);
}

void KJsApiAppCenter::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiAppCenter>(list)
        .method<&KJsApiAppCenter::collectApp>(u"collectApp", {param::object})
        .method<&KJsApiAppCenter::uncollectApp>(u"uncollectApp", {param::object})
        .method<&KJsApiAppCenter::getCollectAppEntryIds>(u"getCollectAppEntryIds");
}

HRESULT KJsApiAppCenter::collectApp(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("arg is empty"));
    const QString entryId = options->getString(QStringLiteral("entryId"), QString());
    if (entryId.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("EntryId is empty"));
    AppMgr::IKAppStoreProxy* proxy = appStoreProxy();
    if (!proxy)
        return call.fail(ErrorCode::Failed, QStringLiteral("AppMgr or proxy is nullptr"));
    const auto [appPart, action] = splitAppEntryId(entryId);
    KAppObj* app = KAppMgr::getInstance()->getApp(appPart);
    if (!app)
        return call.fail(ErrorCode::Failed, QStringLiteral("App [%1] does not exist").arg(entryId));
    KAppContext context;
    context.params() = {
        {QStringLiteral("entryId"), entryId}, {QStringLiteral("action"), action}, {QStringLiteral("type"), 1}};
    QVariant output;
    if (!proxy->handleCommand(AppMgr::Collect, &output, &context, app))
        return call.fail(ErrorCode::Failed, QStringLiteral("Add app [%1] to left failed").arg(entryId));
    return call.succeed(QVariant(), kSuccess);
}

HRESULT KJsApiAppCenter::uncollectApp(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("arg is empty"));
    KAppMgr* manager = KAppMgr::getInstance();
    if (!manager)
        return call.fail(ErrorCode::Failed, QStringLiteral("AppMgr is nullptr"));
    const QString entryId = options->getString(QStringLiteral("entryId"), QString());
    if (entryId.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("EntryId is empty"));
    KAppObj* app = manager->getApp(splitAppEntryId(entryId).first);
    AppMgr::IKAppStoreProxy* proxy = appStoreProxy();
    if (!app || !proxy)
        return call.fail(ErrorCode::Failed, QStringLiteral("AppObj or proxy is nullptr"));
    KAppContext context;
    context.params() = {{QStringLiteral("entryId"), entryId}};
    QVariant output;
    if (!proxy->handleCommand(AppMgr::Uncollect, &output, &context, app))
        return call.fail(ErrorCode::Failed, QStringLiteral("Remove app [%1] from left failed").arg(entryId));
    return call.succeed(QVariant(), kSuccess);
}

HRESULT KJsApiAppCenter::getCollectAppEntryIds(MemberCall& call)
{
    if (!KAppMgr::getInstance())
        return call.fail(ErrorCode::Failed, QStringLiteral("AppMgr is nullptr"));
    QStringList ids;
    if (AppMgr::IKAppStoreProxy* proxy = appStoreProxy()) {
        KAppContext context;
        QVariant output;
        proxy->handleCommand(AppMgr::ListCollected, &output, &context, nullptr);
        ids = output.toStringList();
    }
    return call.succeed(QVariant(ids));
}
