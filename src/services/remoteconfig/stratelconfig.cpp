#include "services/remoteconfig/stratelconfig.h"

#include "dorodaz/kvl/stratel.h"
#include "services/kdcsdk.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <QJsonDocument>

namespace {

constexpr MemberParamDesc kFunction = param::unknown;

QString missing() { return QStringLiteral("missing required parameters."); }

bool isObject(const KJSVariant& value)
{
    const VARTYPE type = value.vt() & ~VT_BYREF;
    return type == VT_DISPATCH || type == VT_UNKNOWN;
}

// An option that must be given and be neither undefined nor null.
bool present(IJSONValue& options, const QString& key, KJSVariant& value)
{
    return SUCCEEDED(options.getValue(key, value)) && !value.isNullOrEmpty();
}

} // namespace

QMap<QString, QString> jsObjectToStringMap(KJSVariant& value)
{
    const QHash<QString, QString> texts = variantToStringHash(value);
    QMap<QString, QString> map;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

// Callbacks ---------------------------------------------------------------------------------

KStratelApiCallback::KStratelApiCallback(std::uint32_t type, QString configKey, const CallerContext& context,
                                         const KJSVariant& callback)
    : m_type(type), m_configKey(std::move(configKey)), m_context(context), m_callback(callback)
{}

void KStratelApiCallback::setAuthSwitchFinished(bool ok)
{
    if (m_type == SwitchChange)
        finish(ok ? 1 : 0, {});
}

void KStratelApiCallback::getConfigDataFinished(int code, const QJsonObject& data)
{
    if (m_type == ConfigRead)
        finish(code, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
}

void KStratelApiCallback::setConfigDataFinished(int code)
{
    if (m_type == ConfigWrite)
        finish(code, {});
}

void KStratelApiCallback::finish(std::int32_t code, const QString& data)
{
    auto outcome = makeJsonObject();
    outcome->setInt(QStringLiteral("code"), code);
    if (!m_configKey.isEmpty())
        outcome->setString(QStringLiteral("configKey"), m_configKey);
    if (!data.isEmpty())
        outcome->setString(QStringLiteral("data"), data);
    const KJSVariantList args{KJSVariant::fromUnknown(outcome.get())};
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    if (IJSCallbackInvoker* invoker = core ? core->callbackInvoker() : nullptr)
        invoker->invoke(&m_context, &m_callback, &args, 1); // a page that has gone is called no more
    emit sigCallbackFinish(this);
}

// Handler -----------------------------------------------------------------------------------

KStratelApiCallback* KStratelApiHandler::receiver(std::uint32_t type, const QString& key, const CallerContext& context,
                                                  const KJSVariant& callback)
{
    if (!isObject(callback))
        return nullptr;
    auto* carrier = new KStratelApiCallback(type, key, context, callback);
    connect(carrier, &KStratelApiCallback::sigCallbackFinish, this, &KStratelApiHandler::onCallbackFinished);
    return carrier;
}

void KStratelApiHandler::onCallbackFinished(KStratelApiCallback* callback)
{
    if (callback)
        callback->deleteLater();
}

bool KStratelApiHandler::setAuthSwitch(const QString& key, bool status, const CallerContext& context,
                                       const KJSVariant& callback)
{
    QObject* carrier = receiver(KStratelApiCallback::SwitchChange, key, context, callback);
    return dorodaz::kvl::setStratelConfigSwitch(key, status, carrier,
                                                carrier ? QStringLiteral("setAuthSwitchFinished") : QString());
}

QJsonObject KStratelApiHandler::getConfigData(const QString& key, QMap<QString, QString>& extra,
                                              const CallerContext& context, const KJSVariant& callback)
{
    QObject* carrier = receiver(KStratelApiCallback::ConfigRead, key, context, callback);
    return dorodaz::kvl::getNCDataInLocalCache(key, extra, carrier,
                                               carrier ? QStringLiteral("getConfigDataFinished") : QString());
}

bool KStratelApiHandler::setConfigData(const QString& key, const QString& version, const QJsonObject& data,
                                       QMap<QString, QString>& extra, const CallerContext& context,
                                       const KJSVariant& callback)
{
    QObject* carrier = receiver(KStratelApiCallback::ConfigWrite, key, context, callback);
    return dorodaz::kvl::setStratelConfigData(key, version, data, extra, carrier,
                                              carrier ? QStringLiteral("setConfigDataFinished") : QString());
}

// Object ------------------------------------------------------------------------------------

void KJsApiStratelConfig::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiStratelConfig>(list)
        .method<&KJsApiStratelConfig::getAuthSwitch>(u"getAuthSwitch", {param::object}, MemberFlags{0x1})
        .method<&KJsApiStratelConfig::setAuthSwitch>(u"setAuthSwitch", {param::object, kFunction}, MemberFlags{0x2})
        .method<&KJsApiStratelConfig::getConfigData>(u"getConfigData", {param::object, kFunction}, MemberFlags{0x2})
        .method<&KJsApiStratelConfig::setConfigData>(u"setConfigData", {param::object, kFunction}, MemberFlags{0x2});
}

KStratelApiHandler& KJsApiStratelConfig::apiHandler()
{
    if (!m_handler)
        m_handler = std::make_unique<KStratelApiHandler>();
    return *m_handler;
}

HRESULT KJsApiStratelConfig::getAuthSwitch(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString key = options->getString(QStringLiteral("configKey"), QString());
    if (key.isEmpty())
        return call.fail(ErrorCode::BadArgument, missing());
    return call.succeed(dorodaz::kvl::stratelConfigSwitch(key));
}

HRESULT KJsApiStratelConfig::setAuthSwitch(MemberCall& call)
{
    KStratelApiHandler& handler = apiHandler();
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString key = options->getString(QStringLiteral("configKey"), QString());
    if (key.isEmpty() || !options->contains(QStringLiteral("switchStatus")))
        return call.fail(ErrorCode::BadArgument, missing());
    const bool status = options->getBool(QStringLiteral("switchStatus"), false);
    return call.succeed(handler.setAuthSwitch(key, status, *call.caller(), call.arg(1)));
}

HRESULT KJsApiStratelConfig::getConfigData(MemberCall& call)
{
    KStratelApiHandler& handler = apiHandler();
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString key = options->getString(QStringLiteral("configKey"), QString());
    KJSVariant extraParam;
    if (key.isEmpty() || !present(*options.get(), QStringLiteral("extraParam"), extraParam))
        return call.fail(ErrorCode::BadArgument, missing());
    QMap<QString, QString> extra = jsObjectToStringMap(extraParam);
    const QJsonObject data = handler.getConfigData(key, extra, *call.caller(), call.arg(1));
    return call.succeed(QVariant(data.toVariantMap()));
}

HRESULT KJsApiStratelConfig::setConfigData(MemberCall& call)
{
    KStratelApiHandler& handler = apiHandler();
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString key = options->getString(QStringLiteral("configKey"), QString());
    const QString version = options->getString(QStringLiteral("version"), QString());
    KJSVariant data;
    KJSVariant extraParam;
    if (key.isEmpty() || version.isEmpty() || !present(*options.get(), QStringLiteral("data"), data) ||
        !present(*options.get(), QStringLiteral("extraParam"), extraParam))
        return call.fail(ErrorCode::BadArgument, missing());
    QMap<QString, QString> extra = jsObjectToStringMap(extraParam);
    return call.succeed(
        handler.setConfigData(key, version, jsObjectToJsonObject(&data), extra, *call.caller(), call.arg(1)));
}
