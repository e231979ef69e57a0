#include "cloud/webdocscontrol.h"

#include "cloud/sarn/sarnmessages.h"
#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"
#include "dorodaz/jsapiutil.h"
#include "dorodaz/logger.h"
#include "values/conversions.h"

void KJObjWebDocsControl::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJObjWebDocsControl>(list).method<&KJObjWebDocsControl::notifySetupFinished>(u"notifySetupFinished",
                                                                                                 {param::object});
}

HRESULT KJObjWebDocsControl::notifySetupFinished(MemberCall& call)
{
    return KWebDocsControlJsApiHandle::instance()->notifySetupFinished(call);
}

KWebDocsControlJsApiHandle* KWebDocsControlJsApiHandle::instance()
{
    static KWebDocsControlJsApiHandle handle;
    return &handle;
}

HRESULT KWebDocsControlJsApiHandle::notifySetupFinished(MemberCall& call)
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    if (!proxy)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty core app."));
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    orv::sarn::StringMap args{
        {"groupId", sarn::utf8(options->getString(QStringLiteral("group_id"), QString()))},
        {"fileId", sarn::utf8(options->getString(QStringLiteral("file_id"), QString()))},
        {"hasPermEdit", sarn::flag(options->getBool(QStringLiteral("has_perm_edit"), false))},
    };
    ComPtr<IJSONValue> label;
    if (SUCCEEDED(options->getObject(QStringLiteral("label"), label.put())) && label)
        args["label"] = sarn::utf8(JsonHelper::variantMapSerialize(jsonObjectToVariantMap(label.get())));
    const auto arg = sarn::ipcArg(QStringLiteral("updateClassifyLabelStatus"), std::move(args));
    const QString requestId = proxy->asyncCall(QStringLiteral("sarnIpcCall"), sarn::argument(arg), nullptr, QString());
    showClassifyLabelSetUpToast(options->getString(QStringLiteral("uuid"), QString()));
    // The proxy gives an id for every call it sent.
    if (requestId.isEmpty())
        return call.fail(ErrorCode::Failed, QString());
    return call.succeed(QString());
}

void KWebDocsControlJsApiHandle::showClassifyLabelSetUpToast(const QString& uuid)
{
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    kdam::IKDigitalAssetsManager* assets = proxy ? proxy->getDigitalAssetsManager() : nullptr;
    kdam::IKDocumentAssets* documents = assets ? assets->documentAssets() : nullptr;
    const QPointer<QObject> target = documents ? documents->objectForDocument(uuid) : nullptr;
    if (!target)
        return;
    if (QMetaObject::invokeMethod(target, "slot_showClassifyLabelSetUpToast", Qt::QueuedConnection, Q_ARG(bool, true)))
        return;
    const char* className = target->metaObject() ? target->metaObject()->className() : "UnknownClass";
    KxLoggerLite::writeError(
        L"dorodazjsapi",
        QStringLiteral("func: %1, %2: %3")
            .arg(QStringLiteral("KWebDocsControlJsApiHandle::showClassifyLabelSetUpToast"), QStringLiteral("error"),
                 QStringLiteral("%1::slot_showClassifyLabelSetUpToast fail").arg(QString::fromLatin1(className)))
            .toStdWString());
}
