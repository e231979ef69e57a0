#include "services/product.h"

#include "qmr/configs.h"
#include "qmr/i18n.h"
#include "qmr/info.h"
#include "qmr/kcmc.h"
#include "values/kjsonvalue.h"

namespace {
// Where the runtime may take a configuration value from: every source it knows.
constexpr unsigned kConfigSources = 37;
} // namespace

void KJsApiProduct::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiProduct>(list)
        .method<&KJsApiProduct::isPDFStandAlone>(u"isPDFStandAlone")
        .method<&KJsApiProduct::getProductString>(u"getProductString", {param::object})
        .method<&KJsApiProduct::getConfigString>(u"getConfigString", {param::text})
        .method<&KJsApiProduct::getConfigInt>(u"getConfigInt", {param::text})
        .method<&KJsApiProduct::language>(u"language", {param::object})
        .method<&KJsApiProduct::getAppVersionInfo>(u"getAppVersionInfo");
}

HRESULT KJsApiProduct::isPDFStandAlone(MemberCall& call) { return call.succeed(qmr::kcmc::support("OnlyFocusOnPDF")); }

HRESULT KJsApiProduct::getProductString(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString key = options->getString(QStringLiteral("key"), QString());
    const std::int32_t option = options->getInt(QStringLiteral("option"), std::int32_t(kConfigSources));
    const QString text = qmr::kcmc::value(key, QString::number(option, 10), nullptr).toString();
    return call.succeed(KJSVariant::fromString(text));
}

HRESULT KJsApiProduct::getConfigString(MemberCall& call)
{
    return call.succeed(KJSVariant::fromString(qmr::configs::getString(call.text(0), kConfigSources)));
}

HRESULT KJsApiProduct::getConfigInt(MemberCall& call)
{
    return call.succeed(KJSVariant::fromInt(qmr::configs::getInt(call.text(0), kConfigSources)));
}

HRESULT KJsApiProduct::language(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString formatKey = QStringLiteral("format");
    const std::int32_t format = options->contains(formatKey) ? options->getInt(formatKey, 0) : 1;
    const bool useCache = options->getBool(QStringLiteral("bUseCache"), false);
    return call.succeed(KJSVariant::fromString(qmr::i18n::language(qmr::i18n::LangFormat(format), useCache)));
}

HRESULT KJsApiProduct::getAppVersionInfo(MemberCall& call)
{
    auto info = makeJsonObject();
    info->setString(QStringLiteral("platform"), qmr::info::platform());
    info->setString(
        QStringLiteral("product"),
        qmr::kcmc::value(QStringLiteral("BaseApiProduct"), QStringLiteral("productName"), nullptr).toString());
    return call.succeedObject(info.get());
}
