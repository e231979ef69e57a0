#include "services/plugin/plugin.h"

#include "dorodaz/plugins/kpluginmanager.h"
#include "services/pathchecks.h"
#include "values/conversions.h"

#include <QCoreApplication>

namespace {
const QString kInvalidPlugin = QStringLiteral("invalid plugin");
}

void KJsApiPluginManager::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiPluginManager>(list).method<&KJsApiPluginManager::getPlugin>(
        u"getPlugin", {param::optional(param::text)}, kDefaultFlags, VT_UNKNOWN);
}

HRESULT KJsApiPluginManager::getPlugin(MemberCall& call)
{
    QString name;
    if (call.count() == 0) {
        // Without a name, the plug-in the calling page belongs to.
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        IJSBrowser* browser = core ? core->browser(call.caller()->browserId) : nullptr;
        IJSBrowsersGroup* group = browser ? browser->browsersGroup() : nullptr;
        if (!group)
            return call.fail(ErrorCode::Failed, QStringLiteral("empty pBrowsersGroup"));
        group->pluginName(&name);
    } else {
        name = call.text(0);
    }
    if (name.isEmpty())
        return call.fail(ErrorCode::Failed, kInvalidPlugin);
    KPluginManager* manager = KPluginManager::getInstance();
    if (!manager)
        return call.fail(ErrorCode::Failed, QStringLiteral("plugin manager is null"));
    KPlugin* plugin = manager->getPlugin(name);
    if (!plugin)
        return call.fail(ErrorCode::Failed, kInvalidPlugin);
    KJSVariant object;
    bindNewObject(new KJsApiPlugin, CreationMode::Child, &object, plugin);
    return call.succeed(object);
}

void KJsApiPlugin::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiPlugin>(list)
        .method<&KJsApiPlugin::load>(u"load", {param::object, param::unknown}, kDefaultFlags, VT_UNKNOWN)
        .method<&KJsApiPlugin::getProp>(u"getProp", {param::named(u"propName", param::text)})
        .method<&KJsApiPlugin::resourceFilePath>(u"resourceFilePath", {param::named(u"relativePath", param::text)})
        .method<&KJsApiPlugin::frameworkFilePath>(u"frameworkFilePath", {param::named(u"relativePath", param::text)});
}

void KJsApiPlugin::initialize() { m_plugin = static_cast<KPlugin*>(const_cast<void*>(creationArg())); }

HRESULT KJsApiPlugin::load(MemberCall& call)
{
    if (!m_plugin)
        return call.fail(ErrorCode::Failed, kInvalidPlugin);
    const ComPtr<IJSONValue> options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    std::int32_t option = options->getInt(QStringLiteral("option"), 0);
    if (option != 0 && option != 1 && option != 2 && option != 4)
        option = 0;
    std::int32_t mode = options->getInt(QStringLiteral("mode"), 0);
    if (mode != 0 && mode != 1)
        mode = 0;
    auto* handle = new KApiPluginHandle;
    return call.succeed(handle->load(m_plugin, quint32(option), quint32(mode), *call.caller(), call.arg(1)));
}

HRESULT KJsApiPlugin::getProp(MemberCall& call)
{
    if (!m_plugin)
        return call.fail(ErrorCode::Failed, kInvalidPlugin);
    const QString name = call.text(0);
    if (holdsNul(name))
        return call.succeed(KJSVariant()); // no property has such a name
    return call.succeed(variantFromQVariant(m_plugin->getProp(name.toStdString().c_str())));
}

HRESULT KJsApiPlugin::resourceFilePath(MemberCall& call) { return filePath(call, &KPlugin::resourceFilePath); }
HRESULT KJsApiPlugin::frameworkFilePath(MemberCall& call) { return filePath(call, &KPlugin::frameworkFilePath); }

HRESULT KJsApiPlugin::filePath(MemberCall& call, QString (KPlugin::*resolve)(const QString&) const)
{
    if (!m_plugin)
        return call.fail(ErrorCode::Failed, kInvalidPlugin);
    if (m_plugin->state() != KPlugin::Ready)
        return call.fail(ErrorCode::Failed, QStringLiteral("plugin is not ready"));
    return call.succeed((m_plugin->*resolve)(pagePath(call.text(0))));
}

KApiPluginHandle::KApiPluginHandle() : QObject(QCoreApplication::instance()) {}

KApiPluginHandle::~KApiPluginHandle()
{
    m_callback.clear();
    m_callback.releaseHolder();
}

int KApiPluginHandle::load(KPlugin* plugin, quint32 option, quint32 mode, const CallerContext& caller,
                           const KJSVariant& callback)
{
    constexpr int kNoPlugin = 4;
    if (!plugin) {
        delete this;
        return kNoPlugin;
    }
    const int state = plugin->load(option, mode);
    if (state != KPlugin::Loading) {
        delete this;
        return state;
    }
    m_caller = caller;
    m_callback = callback;
    connect(plugin, &KPlugin::loadProgress, this, &KApiPluginHandle::onLoadProgress);
    connect(plugin, &KPlugin::loadSuccess, this, [this, plugin] { onLoadFinished(plugin, "Succeeded"); });
    connect(plugin, &KPlugin::loadFailed, this, [this, plugin] { onLoadFinished(plugin, "Failed"); });
    connect(plugin, &KPlugin::loadCanceled, this, [this, plugin] { onLoadFinished(plugin, "Canceled"); });
    return state;
}

void KApiPluginHandle::onLoadProgress(qint64 totalBytes, qint64 receivedBytes)
{
    notifyStep({{QStringLiteral("step"), QStringLiteral("Progress")},
                {QStringLiteral("totalBytes"), totalBytes},
                {QStringLiteral("receivedBytes"), receivedBytes}});
}

void KApiPluginHandle::onLoadFinished(KPlugin* plugin, const char* step)
{
    notifyStep({{QStringLiteral("step"), QString::fromLatin1(step)}});
    plugin->disconnect(this);
    deleteLater();
}

void KApiPluginHandle::notifyStep(const QVariantMap& step)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSCallbackInvoker* invoker = core ? core->callbackInvoker() : nullptr;
    if (!invoker)
        return;
    const KJSVariantList args{variantFromQVariant(step)};
    invoker->invoke(&m_caller, &m_callback, &args, 1);
}
