#include "views/webwidgets.h"

#include "dorodaz/application.h"
#include "dorodaz/widgets/kjsapiwebwidgetfactory.h"
#include "dorodaz/widgets/ktabhost.h"

#include <QEvent>

#include <memory>

// Dialog, popup, plain ---------------------------------------------------------------------

KJsApiWebWidget* KJsApiDialogWebWidget::make(const QString& viewId, QWidget* parent)
{
    auto* widget = new KJsApiDialogWebWidget(viewId, parent, Qt::Dialog);
    widget->setWindowFlag(Qt::FramelessWindowHint, true);
    widget->setAttribute(Qt::WA_DontCreateNativeAncestors, true);
    return widget;
}

bool KJsApiDialogWebWidget::getEnableFillet() const { return KJsApiWebWidget::getEnableFillet(); }

KJsApiWebWidget* TestWebWidget::make(const QString& viewId, QWidget* parent)
{
    return new TestWebWidget(viewId, parent);
}

KJsApiWebWidget* KJsApiPopupWebWidget::make(const QString& viewId, QWidget* parent)
{
    auto* popup = new KJsApiPopupWebWidget(viewId, parent);
    popup->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    return popup;
}

KJsApiPopupWebWidget::~KJsApiPopupWebWidget()
{
    uninstallMouseHook(this);
    uninstallKeyboardHook(this);
}

bool KJsApiPopupWebWidget::event(QEvent* event)
{
    if (event->type() == QEvent::WindowDeactivate && m_autoHide && isVisible() && !underMouse())
        hide();
    return KJsApiWebWidget::event(event);
}

void KJsApiPopupWebWidget::showEvent(QShowEvent* event)
{
    installMouseHook(this);
    installKeyboardHook(this);
    KJsApiWebWidget::showEvent(event);
}

void KJsApiPopupWebWidget::hideEvent(QHideEvent* event)
{
    uninstallMouseHook(this);
    uninstallKeyboardHook(this);
    KJsApiWebWidget::hideEvent(event);
}

void KJsApiPopupWebWidget::initNativeAttrs()
{
    m_autoHide = getEnableAutoHide();
    KJsApiWebWidget::initNativeAttrs();
}

// The input hooks ---------------------------------------------------------------------------

namespace {

struct HookRegistry
{
    int kind;
    const char* relay;
    HOOKPROC proc;
    QList<QPointer<KJsApiPopupWebWidget>> popups;
    HHOOK hook = nullptr;
    int count = 0;

    void add(KJsApiPopupWebWidget* popup)
    {
        if (popups.contains(popup))
            return;
        if (!hook && count == 0)
            hook = SetWindowsHookExA(kind, proc, GetModuleHandleA(nullptr), 0);
        ++count;
        popups.append(popup);
    }

    void remove(KJsApiPopupWebWidget* popup)
    {
        const int i = popups.indexOf(popup);
        if (i < 0)
            return;
        popups.removeAt(i);
        --count;
        if (count == 0 && hook) {
            UnhookWindowsHookEx(hook);
            hook = nullptr;
        }
    }

    LRESULT run(int code, WPARAM message, LPARAM data)
    {
        // A relay may hide its popup, which leaves the list while this walks a copy of it, and
        // with the last popup takes the hook away; the input still passes on from this one.
        const HHOOK current = hook;
        const QList<QPointer<KJsApiPopupWebWidget>> now = popups;
        for (const auto& popup : now)
            if (popup)
                QMetaObject::invokeMethod(popup, relay, Qt::DirectConnection, Q_ARG(int, code), Q_ARG(WPARAM, message),
                                          Q_ARG(LPARAM, data));
        return CallNextHookEx(current, code, message, data);
    }
};

LRESULT popupMouseHookProc(int code, WPARAM message, LPARAM data);
LRESULT popupKeyboardHookProc(int code, WPARAM message, LPARAM data);

HookRegistry& mouseHooks()
{
    static HookRegistry registry{WH_MOUSE_LL, "onHookeMouseMsg", &popupMouseHookProc, {}};
    return registry;
}

HookRegistry& keyboardHooks()
{
    static HookRegistry registry{WH_KEYBOARD_LL, "onHookeKeyboardMsg", &popupKeyboardHookProc, {}};
    return registry;
}

LRESULT popupMouseHookProc(int code, WPARAM message, LPARAM data) { return mouseHooks().run(code, message, data); }
LRESULT popupKeyboardHookProc(int code, WPARAM message, LPARAM data)
{
    return keyboardHooks().run(code, message, data);
}

} // namespace

void KJsApiPopupWebWidget::installMouseHook(KJsApiPopupWebWidget* popup) { mouseHooks().add(popup); }
void KJsApiPopupWebWidget::installKeyboardHook(KJsApiPopupWebWidget* popup) { keyboardHooks().add(popup); }
void KJsApiPopupWebWidget::uninstallMouseHook(KJsApiPopupWebWidget* popup) { mouseHooks().remove(popup); }
void KJsApiPopupWebWidget::uninstallKeyboardHook(KJsApiPopupWebWidget* popup) { keyboardHooks().remove(popup); }

int KJsApiPopupWebWidget::hookedPopupCount(int hookKind)
{
    return (hookKind == WH_MOUSE_LL ? mouseHooks() : keyboardHooks()).count;
}

// Tab ---------------------------------------------------------------------------------------

namespace {
IKTabHost* tabHost()
{
    auto* app = KCoreApplication::instance();
    return app ? app->tabHost() : nullptr;
}
} // namespace

void KJsApiTabWebWidget::create(const QVariantMap& options)
{
    if (IKTabHost* host = tabHost())
        m_container = host->addTab(this);
    KJsApiWebWidget::create(options);
}

void KJsApiTabWebWidget::setVisible(bool visible)
{
    if (IKTabHost* host = tabHost(); host && m_container) {
        if (visible) {
            host->showTab(m_container);
            host->activateTab(m_container);
        } else {
            host->hideTab(m_container);
        }
    }
    QWidget::setVisible(visible);
}

void KJsApiTabWebWidget::onClose()
{
    KJsApiWebWidget::onClose();
    if (m_container)
        m_container->close();
}

// Registration ------------------------------------------------------------------------------

namespace {

// Registered at load, withdrawn at unload in the reverse order.
struct Registration
{
    template <class T> static std::unique_ptr<KJsApiWebWidgetFactoryItemBase> item(const char* name)
    {
        auto made = std::make_unique<KJsApiWebWidgetFactoryItem<T>>(QString::fromLatin1(name));
        KJsApiWebWidgetFactory::registerWidget(made.get());
        return made;
    }

    std::unique_ptr<KJsApiWebWidgetFactoryItemBase> items[3] = {
        item<KJsApiDialogWebWidget>("KJsApiDialogWebWidget"),
        item<KJsApiPopupWebWidget>("KJsApiPopupWebWidget"),
        item<TestWebWidget>("TestWebWidget"),
    };

    ~Registration()
    {
        for (auto it = std::rbegin(items); it != std::rend(items); ++it)
            it->reset(); // an item withdraws itself as it goes
    }
};

const Registration g_registration;

} // namespace
