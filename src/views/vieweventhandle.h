#pragma once
// The relay of one view's window and web-view events to the script functions its pages gave.
// There is one per view id, shared by every Webview object of that view, and it stays for the
// life of the application, so a new window under the same id finds the functions stored.

#include "framework/membercall.h"

#include <QObject>

#include <array>

class KJsApiWebWidget;

enum class ViewEventKind { Hide, Destroy, Show, Close, WindowActivate, Resize, DragEnter, WebviewEvent };
inline constexpr std::size_t kViewEventKinds = 8;

// Whether the kind's signal comes from the shell window (else from the web widget).
constexpr bool comesFromShell(ViewEventKind kind)
{
    return kind != ViewEventKind::DragEnter && kind != ViewEventKind::WebviewEvent;
}

class KJsApiViewEventHandle final : public QObject
{
    Q_OBJECT
public:
    explicit KJsApiViewEventHandle(QObject* parent) : QObject(parent) {}

    HRESULT addListener(ViewEventKind kind, KJsApiWebWidget* widget, MemberCall& call);
    HRESULT removeListener(ViewEventKind kind, KJsApiWebWidget* widget, MemberCall& call);
    bool hasListener(ViewEventKind kind) const { return bool(m_functions[std::size_t(kind)]); }

private slots:
    void onShellWidgetHide() { relay(ViewEventKind::Hide, {}); }
    void onShellWidgetShow() { relay(ViewEventKind::Show, {}); }
    void onShellWidgetDestroy() { relay(ViewEventKind::Destroy, {}); }
    void onShellWidgetClose() { relay(ViewEventKind::Close, {}); }
    void onShellWidgetWindowActiveChanged(bool active);
    void onShellWidgetResize(const QSize& oldSize, const QSize& newSize);
    void onWebWidgetDragEnter(const QStringList& files) { relay(ViewEventKind::DragEnter, files); }
    void onWebWidgetEvent(const QVariant& value) { relay(ViewEventKind::WebviewEvent, value); }

private:
    void relay(ViewEventKind kind, const QVariant& payload);
    static QObject* source(ViewEventKind kind, KJsApiWebWidget* widget);

    std::array<ComPtr<IJSFunction>, kViewEventKinds> m_functions;
};
