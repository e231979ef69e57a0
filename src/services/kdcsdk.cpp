#include "services/kdcsdk.h"

#include "dorodaz/usage.h"
#include "values/conversions.h"

#include <array>

namespace {
constexpr std::array kSamplingValues{1, 100, 1000};
}

void KJsApiKDcSdk::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiKDcSdk>(list).method<&KJsApiKDcSdk::postEvent>(u"postEvent", {param::object});
}

QHash<QString, QString> variantToStringHash(KJSVariant& value)
{
    QHash<QString, QString> hash;
    const auto object = ComPtr<IJSONValue>::query(variantToObject(value), IID_IJSONValue);
    if (!object)
        return hash;
    std::vector<QString> keys;
    object->keys(keys);
    for (const QString& key : keys)
        hash.insert(key, object->getString(key, QString()));
    return hash;
}

HRESULT KJsApiKDcSdk::postEvent(MemberCall& call)
{
    KDcInfoC* usage = KDcInfoC::instance();
    if (!usage)
        return call.fail(ErrorCode::Failed, QStringLiteral("kdcinfo error"));
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString eventName = options->getString(QStringLiteral("eventName"), QString());
    if (eventName.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty event name"));
    const std::int32_t pb = options->getInt(QStringLiteral("pb"), 1);
    if (std::find(kSamplingValues.begin(), kSamplingValues.end(), pb) == kSamplingValues.end())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    KJSVariant content;
    if (FAILED(options->getValue(QStringLiteral("postContent"), content)) || content.isNullOrEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty post content"));
    usage->postGeneralEvent(eventName, variantToStringHash(content), 0, 0, KDcProbability(pb), true);
    return call.succeed();
}
