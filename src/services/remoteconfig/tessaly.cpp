#include "services/remoteconfig/tessaly.h"

#include "dorodaz/quorrel/kquorrel.h"
#include "values/conversions.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <optional>

namespace {

QString readQuorrelData(qint64 projectId, qint64 childId)
{
    KQuorrel* client = KQuorrel::getInstance();
    if (!client)
        return {};
    const auto record = projectId < 1 ? client->getData(childId) : client->getData(projectId, childId);
    return record ? record->text() : QString();
}

QString groupConfigText(qint64 projectId, qint64 moduleGroupId)
{
    KQuorrel* client = KQuorrel::getInstance();
    if (!client)
        return {};
    const QJsonObject config = client->getMostApplicableGroupConfig(projectId, moduleGroupId);
    return QString::fromUtf8(QJsonDocument(config).toJson(QJsonDocument::Compact));
}

// A member's option object, read key by key; `refused` holds the answer of the first check
// that failed, and later reads give nothing.
struct Request
{
    explicit Request(MemberCall& c) : call(c), options(c.object(0))
    {
        if (!options)
            refused = call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    }

    // A text that must not be empty.
    QString text(const QString& key)
    {
        QString value = refused ? QString() : options->getString(key, QString());
        require(!value.isEmpty());
        return value;
    }
    // The record's id, read as a number and above 0.
    qint64 childId()
    {
        const qint64 value = refused ? 0 : options->getInt64(QStringLiteral("childId"), -1);
        require(value > 0);
        return value;
    }
    // An id given as a value of any kind that converts to a whole number above 0.
    qint64 anyId(const QString& key)
    {
        KJSVariant value;
        const bool given = !refused && SUCCEEDED(options->getValue(key, value)) && SUCCEEDED(value.changeType(VT_I8));
        const qint64 id = given ? value.variant().llVal : 0;
        require(id > 0);
        return id;
    }
    qint64 projectId() { return refused ? -1 : options->getInt64(QStringLiteral("projectId"), -1); }
    kts::ProjectType projectType() { return kts::ProjectType(options->getInt(QStringLiteral("projectType"), 0)); }

    void require(bool ok)
    {
        if (!ok && !refused)
            refused = call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    }

    MemberCall& call;
    ComPtr<IJSONValue> options;
    std::optional<HRESULT> refused;
};

constexpr MemberParamDesc kFunction = param::unknown;

} // namespace

KTessalyJsEventObjPorxy::KTessalyJsEventObjPorxy(const CallerContext& context, const KJSVariant& callback)
    : QObject(QCoreApplication::instance()), m_context(context), m_callback(callback)
{}

void KTessalyJsEventObjPorxy::onAddWatchEvent(qint64 projectId, qint64 childId)
{
    report(QStringLiteral("errormsg"), readQuorrelData(projectId, childId));
}

void KTessalyJsEventObjPorxy::onSubscribedMoudleGroupUpdated(qint64 projectId, qint64 moduleGroupId)
{
    report(QStringLiteral("error_msg"), groupConfigText(projectId, moduleGroupId));
}

void KTessalyJsEventObjPorxy::report(const QString& errorKey, const QString& text)
{
    const QVariantMap outcome{{QStringLiteral("code"), true}, {errorKey, QString()}, {QStringLiteral("result"), text}};
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(outcome)).toJson(QJsonDocument::Compact);
    const KJSVariantList args{KJSVariant::fromString(QString::fromUtf8(json))};
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    if (IJSCallbackInvoker* invoker = core ? core->callbackInvoker() : nullptr)
        invoker->invoke(&m_context, &m_callback, &args, 1); // a page that has gone is called no more
}

void KJsApiTessaly::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiTessaly>(list)
        .method<&KJsApiTessaly::addDataWatch>(u"addDataWatch", {param::object, kFunction})
        .method<&KJsApiTessaly::getData>(u"getData", {param::object})
        .method<&KJsApiTessaly::getGroupMatchValue>(u"getGroupMatchValue", {param::object})
        .method<&KJsApiTessaly::getTessalyConfig>(u"getTessalyConfig", {param::object})
        .method<&KJsApiTessaly::translateContext>(u"translateContext", {param::object})
        .method<&KJsApiTessaly::i18nFieldName>(u"i18nFieldName", {param::object})
        .method<&KJsApiTessaly::subscribeGroupMatchValue>(u"subscribeGroupMatchValue", {param::object, kFunction});
}

HRESULT KJsApiTessaly::addDataWatch(MemberCall& call)
{
    KQuorrel* client = KQuorrel::getInstance();
    if (!client)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty this pointer."));
    Request request(call);
    const qint64 childId = request.childId();
    if (request.refused)
        return *request.refused;
    auto* proxy = new KTessalyJsEventObjPorxy(*call.caller(), call.arg(1));
    const qint64 projectId = request.projectId();
    if (projectId == -1)
        client->addWatch(childId, proxy, SLOT(onAddWatchEvent(qint64, qint64)));
    else
        client->addWatch(projectId, childId, proxy, SLOT(onAddWatchEvent(qint64, qint64)));
    return call.succeed(KJSVariant::fromString(readQuorrelData(projectId, childId)));
}

HRESULT KJsApiTessaly::getData(MemberCall& call)
{
    Request request(call);
    const qint64 childId = request.childId();
    if (request.refused)
        return *request.refused;
    return call.succeed(KJSVariant::fromString(readQuorrelData(request.projectId(), childId)));
}

HRESULT KJsApiTessaly::getGroupMatchValue(MemberCall& call)
{
    Request request(call);
    const qint64 projectId = request.anyId(QStringLiteral("projectId"));
    const qint64 moduleGroupId = request.anyId(QStringLiteral("moduleGroupId"));
    if (request.refused)
        return *request.refused;
    return call.succeed(KJSVariant::fromString(groupConfigText(projectId, moduleGroupId)));
}

HRESULT KJsApiTessaly::getTessalyConfig(MemberCall& call)
{
    Request request(call);
    const QString functionKey = request.text(QStringLiteral("functionKey"));
    if (request.refused)
        return *request.refused;
    KQuorrel* client = KQuorrel::getInstance();
    const QJsonObject config = client ? client->getTessalyConfig(functionKey, request.projectType()) : QJsonObject();
    return call.succeed(QVariant(config.toVariantMap()));
}

HRESULT KJsApiTessaly::translateContext(MemberCall& call)
{
    Request request(call);
    const QString placeholder = request.text(QStringLiteral("placeholder"));
    if (request.refused)
        return *request.refused;
    const QString defaultText = request.options->getString(QStringLiteral("defaultText"), QString());
    KQuorrel* client = KQuorrel::getInstance();
    const QString text =
        client ? client->translateContext(placeholder, request.projectType(), defaultText) : defaultText;
    return call.succeed(KJSVariant::fromString(text));
}

HRESULT KJsApiTessaly::i18nFieldName(MemberCall& call)
{
    if (!KQuorrel::getInstance())
        return call.fail(ErrorCode::Failed, QStringLiteral("the kquorrel instance is nullptr"));
    Request request(call);
    const QString fieldName = request.text(QStringLiteral("fieldName"));
    if (request.refused)
        return *request.refused;
    return call.succeed(KJSVariant::fromString(KQuorrel::i18nFieldName(fieldName)));
}

HRESULT KJsApiTessaly::subscribeGroupMatchValue(MemberCall& call)
{
    KQuorrel* client = KQuorrel::getInstance();
    if (!client)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty this pointer."));
    Request request(call);
    const qint64 projectId = request.anyId(QStringLiteral("projectId"));
    const qint64 moduleGroupId = request.anyId(QStringLiteral("moduleGroupId"));
    if (request.refused)
        return *request.refused;
    auto* proxy = new KTessalyJsEventObjPorxy(*call.caller(), call.arg(1));
    client->addWatch(projectId, moduleGroupId, proxy, SLOT(onSubscribedMoudleGroupUpdated(qint64, qint64)));
    return call.succeed();
}
