#include "dorodaz/widgets/klitestyle.h"

#include <atomic>

namespace {
std::atomic<double> g_scale{1.0};
}

double KLiteStyle::dpi() { return g_scale.load(); }
void KLiteStyle::setDpi(double scale) { g_scale.store(scale); }
int KLiteStyle::dpiScaled(int value) { return int(value * dpi()); }
QSize KLiteStyle::dpiScaledSize(const QSize& size) { return {dpiScaled(size.width()), dpiScaled(size.height())}; }
QRect KLiteStyle::dpiScaledRect(const QRect& rect)
{
    return {dpiScaled(rect.x()), dpiScaled(rect.y()), dpiScaled(rect.width()), dpiScaled(rect.height())};
}
