#include "dorodaz/widgets/klitestyle.h"

#include <QWidget>

#include <algorithm>
#include <atomic>

namespace {
std::atomic<double> g_scale{1.0};
}

double KLiteStyle::dpi() { return g_scale.load(); }
void KLiteStyle::setDpi(double scale) { g_scale.store(scale); }

double KLiteStyle::dpiScaled(double value)
{
    return std::clamp(value * dpi(), -double(QWIDGETSIZE_MAX), double(QWIDGETSIZE_MAX));
}

int KLiteStyle::dpiScaled(int value) { return int(dpiScaled(double(value))); }

QSize KLiteStyle::dpiScaledSize(const QSize& size) { return {dpiScaled(size.width()), dpiScaled(size.height())}; }

QRect KLiteStyle::dpiScaledRect(const QRect& rect)
{
    return dpiScaledRect(rect.x(), rect.y(), rect.width(), rect.height());
}

QRect KLiteStyle::dpiScaledRect(int x, int y, int width, int height)
{
    // A rectangle's far edge is its position plus its size: both halves stay in range.
    const auto half = [](int v) { return std::clamp(dpiScaled(v), -QWIDGETSIZE_MAX / 2, QWIDGETSIZE_MAX / 2); };
    return {half(x), half(y), half(width), half(height)};
}
