/*
 * Provides the Windows low-level mouse and keyboard hooks within one Qt application, by means of
 * an event filter on the application object. The first SetWindowsHookExA installs the filter,
 * which turns each input event into the Windows structure and calls the newest hook of its kind.
 * Older hooks hear the event only if that one passes it on through CallNextHookEx, and a nonzero
 * answer keeps the event from its window. The chain has no lock, so hooks belong on the thread
 * that delivers the application's events.
 */
#include "win32/hooks.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <list>
#include <memory>

struct HHOOK__
{
    int kind;
    HOOKPROC proc;
    // A count and not a flag, because a procedure that runs an event loop can be entered again
    // before it returns.
    int running = 0;      // calls of proc in progress
    bool removed = false; // unhooked while it ran: it keeps its place until it returns
};

namespace {

// Every input event reaches its window first; the filter hears it there, once.
class HookFilter final : public QObject
{
public:
    std::list<std::unique_ptr<HHOOK__>> chain; // newest first

    // The hook after `hook` of its kind, or the first one of `kind` for null.
    HHOOK__* next(int kind, HHOOK__* hook) const
    {
        auto it = chain.begin();
        if (hook) {
            // Compares addresses without reading through hook, so a handle no longer in the chain
            // gives null.
            it = std::find_if(chain.begin(), chain.end(), [hook](const auto& h) { return h.get() == hook; });
            if (it == chain.end())
                return nullptr;
            ++it;
        }
        it = std::find_if(it, chain.end(), [kind](const auto& h) { return h->kind == kind && !h->removed; });
        return it == chain.end() ? nullptr : it->get();
    }

    // As Windows does, input passes on to the next hook also when the one running unhooked
    // itself (say, a popup that hid on the click it heard).
    LRESULT call(HHOOK__* hook, int code, WPARAM wParam, LPARAM lParam)
    {
        ++hook->running;
        const LRESULT answer = hook->proc(code, wParam, lParam);
        // If the inner of two nested calls unhooks, the count goes from 2 to 1 and the hook stays;
        // it is freed when the outer call brings it to 0.
        if (--hook->running == 0 && hook->removed)
            chain.remove_if([hook](const auto& h) { return h.get() == hook; });
        return answer;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // True for a QWindow but not for a widget: the same input delivered on to widgets would
        // otherwise call the hooks again.
        if (!watched->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseMove:
            return mouse(static_cast<QMouseEvent*>(event));
        case QEvent::Wheel: {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            // The wheel's turn goes in the high word, as on Windows: one notch of 120 becomes 120
            // * 65536 = 7864320.
            MSLLHOOKSTRUCT data{point(wheel->globalPosition().toPoint()), DWORD(wheel->angleDelta().y() << 16), 0,
                                now(), 0};
            return run(WH_MOUSE_LL, WM_MOUSEWHEEL, &data);
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<QKeyEvent*>(event);
            // Only Escape is translated to its Windows code. Other keys carry Qt's number, which
            // is the same for letters and digits, such as 0x41 for A.
            KBDLLHOOKSTRUCT data{DWORD(key->key() == Qt::Key_Escape ? VK_ESCAPE : DWORD(key->key())),
                                 DWORD(key->nativeScanCode()), 0, now(), 0};
            return run(WH_KEYBOARD_LL, event->type() == QEvent::KeyPress ? WM_KEYDOWN : WM_KEYUP, &data);
        }
        default:
            return false;
        }
    }

private:
    static POINT point(const QPoint& p) { return {LONG(p.x()), LONG(p.y())}; }
    static DWORD now() { return DWORD(QDateTime::currentMSecsSinceEpoch()); }

    bool mouse(QMouseEvent* event)
    {
        UINT message = WM_MOUSEMOVE;
        if (event->type() != QEvent::MouseMove) {
            const bool down = event->type() == QEvent::MouseButtonPress;
            switch (event->button()) {
            case Qt::LeftButton:
                message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
                break;
            case Qt::RightButton:
                message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
                break;
            case Qt::MiddleButton:
                message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
                break;
            default:
                // Other buttons pass to the window without any hook hearing them.
                return false;
            }
        }
        MSLLHOOKSTRUCT data{point(event->globalPos()), 0, 0, now(), 0};
        return run(WH_MOUSE_LL, message, &data);
    }

    // data lives on the caller's stack, so a hook may use it only until it returns.
    template <class Data> bool run(int kind, UINT message, Data* data)
    {
        HHOOK__* first = next(kind, nullptr);
        return first && call(first, HC_ACTION, WPARAM(message), LPARAM(data)) != 0;
    }
};

QPointer<HookFilter>& filter()
{
    // The filter is a child of the application object and goes with it; the QPointer then turns
    // null, and the functions below see that no filter is left.
    static QPointer<HookFilter> instance;
    return instance;
}

} // namespace

HHOOK SetWindowsHookExA(int idHook, HOOKPROC proc, HINSTANCE, DWORD)
{
    if ((idHook != WH_MOUSE_LL && idHook != WH_KEYBOARD_LL) || !proc || !QCoreApplication::instance())
        return nullptr;
    if (!filter()) {
        filter() = new HookFilter;
        filter()->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(filter());
    }
    filter()->chain.push_front(std::make_unique<HHOOK__>(HHOOK__{idHook, proc}));
    return filter()->chain.front().get();
}

BOOL UnhookWindowsHookEx(HHOOK hook)
{
    if (!filter() || !hook)
        return FALSE;
    auto& chain = filter()->chain;
    const auto it = std::find_if(chain.begin(), chain.end(), [hook](const auto& h) { return h.get() == hook; });
    if (it == chain.end() || (*it)->removed)
        return FALSE;
    // Erasing a running hook would free the object whose count call() still has to lower.
    if ((*it)->running > 0)
        (*it)->removed = true;
    else
        chain.erase(it);
    return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam)
{
    if (!filter())
        return 0;
    const auto& chain = filter()->chain;
    const auto it = std::find_if(chain.begin(), chain.end(), [hook](const auto& h) { return h.get() == hook; });
    // The handle tells where to go on, so a null or stale one ends the chain with 0. A hook that
    // unhooked itself while running is still found here and can pass its event on.
    if (it == chain.end())
        return 0;
    HHOOK__* following = filter()->next((*it)->kind, hook);
    return following ? filter()->call(following, code, wParam, lParam) : 0;
}

HMODULE GetModuleHandleA(const char* name)
{
    // Only the address matters, as a handle for the program itself that isn't null; any name, even
    // the program's own, gives null.
    static char self;
    return name ? nullptr : HMODULE(&self);
}
