#include "services/remoteconfig/configcenter.h"

#include "qmr/kcc.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <optional>

namespace {

constexpr MemberFlags kRead{0x41};
constexpr MemberFlags kWrite{0x42};

const QString kCallbackKey = QStringLiteral("jsCBFunc");

// The page's function travels through the store inside the completion record, holding one
// reference until the completion (or a refusal) gives it back.
QMap<QString, QVariant> completionRecord(MemberCall& call)
{
    IJSFunction* function = call.function(1).detach();
    return {{kCallbackKey, QVariant::fromValue(quint64(reinterpret_cast<std::uintptr_t>(function)))}};
}

ComPtr<IJSFunction> takeFunction(const QMap<QString, QVariant>& record)
{
    return ComPtr<IJSFunction>::adopt(
        reinterpret_cast<IJSFunction*>(std::uintptr_t(record.value(kCallbackKey).toULongLong())));
}

void onKvFlushFinished(bool ok, const QString& key, const QVariant& value, const QMap<QString, QVariant>& record)
{
    const ComPtr<IJSFunction> function = takeFunction(record);
    if (!function)
        return;
    auto outcome = makeJsonObject();
    outcome->setString(QStringLiteral("key"), key);
    outcome->setValue(QStringLiteral("value"), variantFromQVariant(value));
    outcome->setBool(QStringLiteral("ok"), ok);
    const KJSVariantList args{KJSVariant::fromUnknown(outcome.get())};
    function->call(&args); // a page that has gone is called no more
}

// The options every member shares; `key` empty when the call gives none.
struct Options
{
    ComPtr<IJSONValue> object;
    QString key;
    QString userId;

    explicit Options(MemberCall& call) : object(call.object(0))
    {
        if (!object)
            return;
        key = object->getString(QStringLiteral("key"), QString());
        userId = object->getString(QStringLiteral("userId"), QString());
    }

    // The value to write; empty when absent, undefined or null.
    std::optional<QVariant> value() const
    {
        KJSVariant v;
        if (FAILED(object->getValue(QStringLiteral("value"), v)) || v.isNullOrEmpty())
            return std::nullopt;
        return variantToQVariant(v);
    }

    QVariant defaultValue() const
    {
        KJSVariant v;
        if (FAILED(object->getValue(QStringLiteral("defaultValue"), v)) || v.isNullOrEmpty())
            return true;
        return variantToQVariant(v);
    }

    // The failure answer of a call whose options miss what the member needs.
    std::optional<HRESULT> refuse(MemberCall& call, bool needsValue) const
    {
        if (!object)
            return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
        const std::optional<QVariant> given = needsValue ? value() : std::nullopt;
        if (key.isEmpty() || (needsValue && !given))
            return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
        // A value the store would refuse (an entry or the store past its bound) is said as such.
        if (given)
            if (QString refusal = qmr::kcc::refusal(key, *given, writeOptions()); !refusal.isEmpty())
                return call.fail(ErrorCode::BadArgument, refusal);
        return std::nullopt;
    }

    qmr::kcc::ReadOptions readOptions() const { return {0, userId}; }
    qmr::kcc::WriteOptions writeOptions() const { return {0, userId}; }
};

} // namespace

void KJsApiConfigCenter::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiConfigCenter>(list)
        .method<&KJsApiConfigCenter::setValue>(u"setValue", {param::object}, kWrite)
        .method<&KJsApiConfigCenter::value>(u"value", {param::object}, kRead)
        .method<&KJsApiConfigCenter::remove>(u"remove", {param::object}, kWrite)
        .method<&KJsApiConfigCenter::flushRead>(u"flushRead", {param::object}, kRead)
        .method<&KJsApiConfigCenter::flushWrite>(u"flushWrite", {param::object, param::unknown}, kWrite)
        .method<&KJsApiConfigCenter::flushRemove>(u"flushRemove", {param::object, param::unknown}, kWrite);
}

template <auto Read> HRESULT KJsApiConfigCenter::read(MemberCall& call)
{
    const Options options(call);
    if (const auto refused = options.refuse(call, false))
        return *refused;
    return call.succeed(Read(options.key, options.defaultValue(), options.readOptions()));
}

HRESULT KJsApiConfigCenter::value(MemberCall& call) { return read<&qmr::kcc::value>(call); }
HRESULT KJsApiConfigCenter::flushRead(MemberCall& call) { return read<&qmr::kcc::flushRead>(call); }

HRESULT KJsApiConfigCenter::setValue(MemberCall& call)
{
    const Options options(call);
    if (const auto refused = options.refuse(call, true))
        return *refused;
    return call.succeed(qmr::kcc::setValue(options.key, *options.value(), options.writeOptions()));
}

HRESULT KJsApiConfigCenter::remove(MemberCall& call)
{
    const Options options(call);
    if (const auto refused = options.refuse(call, false))
        return *refused;
    return call.succeed(qmr::kcc::remove(options.key, options.writeOptions()));
}

HRESULT KJsApiConfigCenter::flushWrite(MemberCall& call)
{
    const Options options(call);
    if (const auto refused = options.refuse(call, true))
        return *refused;
    const auto record = completionRecord(call);
    const bool accepted =
        qmr::kcc::flushWrite(options.key, *options.value(), &onKvFlushFinished, record, options.writeOptions());
    if (!accepted)
        takeFunction(record); // refused at once: no completion will give the function back
    return call.succeed(accepted);
}

HRESULT KJsApiConfigCenter::flushRemove(MemberCall& call)
{
    const Options options(call);
    if (const auto refused = options.refuse(call, false))
        return *refused;
    const auto record = completionRecord(call);
    const bool accepted = qmr::kcc::flushRemove(options.key, &onKvFlushFinished, record, options.writeOptions());
    if (!accepted)
        takeFunction(record);
    return call.succeed(accepted);
}
