#include "services/settingsmanager.h"

#include "services/pathchecks.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"

namespace {

enum Format : std::int32_t { Native = 0, Ini = 1 };

QString missing() { return QStringLiteral("missing required parameters."); }
QString invalid() { return QStringLiteral("Setting is invalid."); }

std::unique_ptr<QSettings> openNativeStore()
{
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tollbrix"),
                                             QStringLiteral("Office"));
    for (const char* group : {"6.0", "Common", "plugins"})
        store->beginGroup(QLatin1String(group));
    return store;
}

} // namespace

void KJsApiSettingsManager::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiSettingsManager>(list).method<&KJsApiSettingsManager::settings>(u"settings", {param::object},
                                                                                          kDefaultFlags, VT_UNKNOWN);
}

HRESULT KJsApiSettingsManager::settings(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const std::int32_t format = options->getInt(QStringLiteral("format"), -1);
    if (format != Native && format != Ini)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Format is illegal."));
    auto creationArg = makeJsonObject();
    qmr::gate::Place place;
    if (format == Ini) {
        QString path = options->getString(QStringLiteral("path"), QString());
        if (path.isEmpty())
            return call.fail(ErrorCode::BadArgument, missing());
        // The store reads the file at once and writes it later: a pipe or device there would hang
        // the host, and a link would take the writes elsewhere, so a link is replaced.
        if (!reachFileToWrite(path, place, &path))
            return call.fail(ErrorCode::BadArgument, QStringLiteral("Path is illegal."));
        creationArg->setString(QStringLiteral("path"), path);
    }
    auto* settings = new KJsApiSettings;
    settings->holdPlace(std::move(place));
    creationArg->setInt(QStringLiteral("format"), format);
    KJSVariant child;
    if (FAILED(
            bindNewObject(settings, KJsApiSettings::creationMode, &child, static_cast<IJSONValue*>(creationArg.get()))))
        return call.fail(ErrorCode::Failed, invalid());
    return call.succeed(child);
}

void KJsApiSettings::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiSettings>(list)
        .method<&KJsApiSettings::setValue>(u"setValue", {param::object}, MemberFlags{0x2})
        .method<&KJsApiSettings::getValue>(u"getValue", {param::object}, MemberFlags{0x1});
}

void KJsApiSettings::initialize()
{
    m_options = ComPtr<IJSONValue>(static_cast<IJSONValue*>(const_cast<void*>(creationArg())));
    if (!m_options)
        return;
    const std::int32_t format = m_options->getInt(QStringLiteral("format"), Native);
    if (format == Native)
        m_store = openNativeStore();
    else
        m_store = std::make_unique<QSettings>(
            m_place.isValid() ? m_place.viaFolder() : m_options->getString(QStringLiteral("path"), QString()),
            QSettings::Format(format));
}

std::optional<HRESULT> KJsApiSettings::refuse(MemberCall& call, ComPtr<IJSONValue>& options, QString& key)
{
    if (!m_store)
        return call.fail(ErrorCode::Failed, invalid());
    options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    key = options->getString(QStringLiteral("key"), QString());
    if (key.isEmpty())
        return call.fail(ErrorCode::BadArgument, missing());
    return std::nullopt;
}

HRESULT KJsApiSettings::getValue(MemberCall& call)
{
    ComPtr<IJSONValue> options;
    QString key;
    if (const auto refused = refuse(call, options, key))
        return *refused;
    KJSVariant fallback;
    options->getValue(QStringLiteral("defaultValue"), fallback);
    return call.succeed(m_store->value(key, variantToQVariant(fallback)));
}

HRESULT KJsApiSettings::setValue(MemberCall& call)
{
    ComPtr<IJSONValue> options;
    QString key;
    if (const auto refused = refuse(call, options, key))
        return *refused;
    KJSVariant value;
    options->getValue(QStringLiteral("value"), value);
    if (value.isNullOrEmpty())
        return call.fail(ErrorCode::BadArgument, missing());
    m_store->setValue(key, variantToQVariant(value));
    // QSettings writes in its own time; a store it could never write would lose the value unseen.
    if (!m_store->isWritable())
        return call.fail(ErrorCode::Failed, invalid());
    return call.succeed();
}
