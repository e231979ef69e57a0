#include "services/remoteconfig/tessaly.h"

#include "dorodaz/quorrel/kquorrel.h"
#include "values/conversions.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <map>
#include <optional>
#include <vector>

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
const QString kTooManyWatches =
    QStringLiteral("too many watches: a page may hold %1").arg(KTessalyJsEventObjPorxy::kMostOfPage);

} // namespace

namespace {

// The watches by page, so that a page's go with it and it holds only so many.
class KWatchesOfPages final : private IJSPageWatcher
{
public:
    static KWatchesOfPages& instance()
    {
        static KWatchesOfPages watches;
        return watches;
    }

    bool hasRoom(std::int64_t budget) const
    {
        const auto it = m_counts.find(budget);
        return it == m_counts.end() || it->second < KTessalyJsEventObjPorxy::kMostOfPage;
    }
    void add(KTessalyJsEventObjPorxy* proxy, std::int32_t browserId, std::int64_t budget)
    {
        // Asked each time: the core that pages call through may have been replaced.
        if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
            core->watchPages(this);
        m_byPage.emplace(browserId, proxy);
        ++m_counts[budget];
    }
    void remove(KTessalyJsEventObjPorxy* proxy, std::int32_t browserId, std::int64_t budget)
    {
        const auto [from, to] = m_byPage.equal_range(browserId);
        for (auto it = from; it != to; ++it)
            if (it->second == proxy) {
                m_byPage.erase(it);
                break;
            }
        if (--m_counts[budget] <= 0)
            m_counts.erase(budget);
    }

private:
    void pageClosed(std::int32_t browserId) override
    {
        std::vector<KTessalyJsEventObjPorxy*> gone;
        const auto [from, to] = m_byPage.equal_range(browserId);
        for (auto it = from; it != to; ++it)
            gone.push_back(it->second);
        for (KTessalyJsEventObjPorxy* proxy : gone)
            delete proxy; // takes itself out; the client holds it by a guarded pointer
    }

    std::multimap<std::int32_t, KTessalyJsEventObjPorxy*> m_byPage; // by browser id
    std::map<std::int64_t, int> m_counts;                           // by budget key
};

} // namespace

KTessalyJsEventObjPorxy::KTessalyJsEventObjPorxy(const CallerContext& context, const KJSVariant& callback)
    : QObject(QCoreApplication::instance()), m_context(context), m_callback(callback),
      m_budget(dorodaz::pageBudgetKey(context))
{
    KWatchesOfPages::instance().add(this, m_context.browserId, m_budget);
}

KTessalyJsEventObjPorxy::~KTessalyJsEventObjPorxy()
{
    KWatchesOfPages::instance().remove(this, m_context.browserId, m_budget);
}

KTessalyJsEventObjPorxy* KTessalyJsEventObjPorxy::make(const CallerContext& context, const KJSVariant& callback)
{
    if (!KWatchesOfPages::instance().hasRoom(dorodaz::pageBudgetKey(context)))
        return nullptr;
    return new KTessalyJsEventObjPorxy(context, callback);
}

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
    auto* proxy = KTessalyJsEventObjPorxy::make(*call.caller(), call.arg(1));
    if (!proxy)
        return call.fail(ErrorCode::Failed, kTooManyWatches);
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
    auto* proxy = KTessalyJsEventObjPorxy::make(*call.caller(), call.arg(1));
    if (!proxy)
        return call.fail(ErrorCode::Failed, kTooManyWatches);
    client->addWatch(projectId, moduleGroupId, proxy, SLOT(onSubscribedMoudleGroupUpdated(qint64, qint64)));
    return call.succeed();
}
