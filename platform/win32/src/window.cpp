#include "win32/window.h"

#include <QGuiApplication>
#include <QWindow>

HWND GetParent(HWND window)
{
    if (!window || !qGuiApp)
        return nullptr;
    for (QWindow* candidate : QGuiApplication::allWindows()) {
        if (candidate->handle() && HWND(candidate->winId()) == window) {
            QWindow* parent = candidate->parent();
            return parent ? HWND(parent->winId()) : nullptr;
        }
    }
    return nullptr;
}
