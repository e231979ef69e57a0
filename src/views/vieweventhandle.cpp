/*
 * Calls a page's script function when the matching Qt signal of a view's window or web widget
 * fires. addListener stores one function for each event kind and connects its signal; the slots
 * pack the signal's arguments and pass them to relay, which calls the stored function. The kind is
 * the index into both the connection table and the stored functions, so their order must follow
 * ViewEventKind.
 */
#include "views/vieweventhandle.h"

#include "dorodaz/widgets/kjsapiwebwidget.h"
#include "values/conversions.h"

namespace {

// Holds signal and slot as text, which Qt matches only at run time: a misspelt name compiles, and
// the connect then fails.
struct Connection
{
    const char* signal;
    const char* slot;
};

// By kind, in the order of ViewEventKind.
const std::array<Connection, kViewEventKinds> kConnections{{
    {SIGNAL(sigHidden()), SLOT(onShellWidgetHide())},
    {SIGNAL(destroyed()), SLOT(onShellWidgetDestroy())},
    {SIGNAL(sigShown()), SLOT(onShellWidgetShow())},
    {SIGNAL(sigClosed()), SLOT(onShellWidgetClose())},
    {SIGNAL(sigWindowActiveChanged(bool)), SLOT(onShellWidgetWindowActiveChanged(bool))},
    {SIGNAL(sigResized(QSize, QSize)), SLOT(onShellWidgetResize(QSize, QSize))},
    {SIGNAL(sigDragEnter(QStringList)), SLOT(onWebWidgetDragEnter(QStringList))},
    {SIGNAL(sigWebviewEvent(QVariant)), SLOT(onWebWidgetEvent(QVariant))},
}};

} // namespace

// Null when there is no widget or when a shell event is wanted and the widget has no shell window.
QObject* KJsApiViewEventHandle::source(ViewEventKind kind, KJsApiWebWidget* widget)
{
    if (!widget)
        return nullptr;
    return comesFromShell(kind) ? static_cast<QObject*>(widget->shellWidget()) : widget;
}

HRESULT KJsApiViewEventHandle::addListener(ViewEventKind kind, KJsApiWebWidget* widget, MemberCall& call)
{
    auto function = ComPtr<IJSFunction>::query(variantToObject(call.arg(0)), IID_IJSFunction);
    if (!function)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    // Stored before the source is looked up, so the function is kept even when S_FALSE is
    // returned. A second function for the same kind replaces the first.
    m_functions[std::size_t(kind)] = std::move(function);
    QObject* from = source(kind, widget);
    if (!from)
        return S_FALSE;
    const Connection& c = kConnections[std::size_t(kind)];
    // A unique connection keeps a repeated add on the same window from calling the function twice
    // for one event.
    connect(from, c.signal, this, c.slot, Qt::UniqueConnection);
    return call.succeed();
}

HRESULT KJsApiViewEventHandle::removeListener(ViewEventKind kind, KJsApiWebWidget* widget, MemberCall& call)
{
    // Cleared first, so relay stays silent for this kind even if there is no source left to
    // disconnect.
    m_functions[std::size_t(kind)] = nullptr;
    QObject* from = source(kind, widget);
    if (!from)
        return S_FALSE;
    const Connection& c = kConnections[std::size_t(kind)];
    disconnect(from, c.signal, this, c.slot);
    return call.succeed();
}

void KJsApiViewEventHandle::onShellWidgetWindowActiveChanged(bool active)
{
    relay(ViewEventKind::WindowActivate, QVariantMap{{QStringLiteral("isActive"), active}});
}

void KJsApiViewEventHandle::onShellWidgetResize(const QSize& oldSize, const QSize& newSize)
{
    relay(ViewEventKind::Resize, QVariantMap{{QStringLiteral("oldWidth"), oldSize.width()},
                                             {QStringLiteral("oldHeight"), oldSize.height()},
                                             {QStringLiteral("newWidth"), newSize.width()},
                                             {QStringLiteral("newHeight"), newSize.height()}});
}

void KJsApiViewEventHandle::relay(ViewEventKind kind, const QVariant& payload)
{
    // Held for the call: the function may remove or replace itself while it runs.
    const ComPtr<IJSFunction> function = m_functions[std::size_t(kind)];
    if (!function)
        return;
    KJSVariantList args;
    // An event without data calls the function with no argument, rather than with a null one.
    if (!payload.isNull())
        args.push_back(variantFromQVariant(payload));
    function->call(&args);
}
