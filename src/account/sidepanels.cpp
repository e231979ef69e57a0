/*
 * Links a script page to a host panel in both directions, with a PanelBridgeSpec row deciding
 * every name and option. Going out, notify turns the page's object into a map and queues it to the
 * panel's method. Coming back, registerCallback stores the page's function and connects the
 * panel's signal to slot_panelNotify, which calls that function. Both directions find their panel
 * through findPanel, so a page talks to and hears the same one as long as the lookup gives the
 * same answer.
 */
#include "account/sidepanels.h"

#include "dorodaz/logger.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "values/conversions.h"

#include <QMetaMethod>

QString KPanelBridgeHandle::pageViewId(const CallerContext& caller)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSBrowser* page = core ? core->browser(caller.browserId) : nullptr;
    QString id;
    if (page)
        page->appId(&id);
    return id;
}

QObject* KPanelBridgeHandle::findPanel(const CallerContext* caller) const
{
    // Without the page lookup the caller is not used at all, so a null one is fine here.
    if (!m_spec.panelByPageViewId)
        return KPluginManager::getPluginInstanceObject(QLatin1String(m_spec.panelInstance));
    if (!KPluginManager::getInstance())
        return nullptr;
    // A panel's own page is named after the panel's instance.
    if (const QString id = caller ? pageViewId(*caller) : QString(); !id.isEmpty())
        if (QObject* panel = KPluginManager::getPluginInstanceObject(id))
            return panel;
    // Reached when there is no caller, the page's id is empty, or no plugin instance bears that
    // id.
    return KPluginManager::getPluginInstanceObject(QLatin1String(m_spec.panelInstance));
}

bool KPanelBridgeHandle::invokePanelMethod(const CallerContext* caller, QString& error, const QVariantMap& map) const
{
    QObject* panel = findPanel(caller);
    if (!panel) {
        error = QStringLiteral("Panel not Found");
        return false;
    }
    // Queued: the panel's method runs on a later turn of its thread's event loop.
    const bool ok = QMetaObject::invokeMethod(panel, m_spec.panelMethod, Qt::QueuedConnection, Q_ARG(QVariantMap, map));
    // True means only that the call was queued; what the panel's method does with the map is not
    // known here, so notify succeeds before it has run.
    if (!ok)
        error = QStringLiteral("Failed invoke method: %1").arg(QLatin1String(m_spec.panelMethod));
    return ok;
}

HRESULT KPanelBridgeHandle::notify(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Invalid argument"));
    QVariantMap map = jsonObjectToVariantMap(options.get());
    // Inserted after the conversion, so it replaces a "from" the page may have sent itself.
    if (m_spec.fromQaPage)
        map.insert(QStringLiteral("from"), QStringLiteral("qaPage"));
    QString error;
    if (!invokePanelMethod(call.caller(), error, map))
        return call.fail(ErrorCode::Failed, error);
    return call.succeed();
}

HRESULT KPanelBridgeHandle::registerCallback(MemberCall& call)
{
    auto function = call.function(0);
    if (!function)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Invalid argument"));
    // Looked up before m_function changes, so a failed registration leaves the earlier function in
    // place.
    QObject* panel = findPanel(call.caller());
    if (!panel)
        return call.fail(ErrorCode::Failed, QStringLiteral("Panel not Found"));
    if (function.get() != m_function.get())
        m_function = std::move(function);
    const QMetaObject* meta = panel->metaObject();
    const QMetaMethod signal = meta->method(meta->indexOfSignal(m_spec.panelSignal));
    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfSlot("slot_panelNotify(QVariantMap)"));
    // UniqueConnection keeps a second registration with the same panel from adding a second
    // connection, which would call the function twice for each map.
    connect(panel, signal, this, slot, Qt::UniqueConnection);
    return call.succeed();
}

void KPanelBridgeHandle::slot_panelNotify(const QVariantMap& map)
{
    // A local reference: the call may end the page, and this handle with it.
    const ComPtr<IJSFunction> function = m_function;
    if (!function)
        return;
    // For such a spec, a map with viewId "a" is dropped when the function's page has id "b".
    if (m_spec.onlyOwnView && map.value(QStringLiteral("viewId")).toString() != pageViewId(function->callerContext()))
        return;
    const wchar_t* module = m_spec.logModule;
    const KJSVariantList args{variantFromQVariant(QVariant(map))};
    if (function->call(&args) != S_OK)
        KxLoggerLite::writeError(module, L"Invoke callback failed");
}
