#pragma once
// The host's interface scale: script sees logical pixels, Qt device-independent ones times this.
// Scaled values stay within what a widget can hold, so that no size or position overflows.

#include <QRect>

class KLiteStyle
{
public:
    static double dpi();
    static void setDpi(double scale);
    static double dpiScaled(double value);
    static int dpiScaled(int value);
    static QSize dpiScaledSize(const QSize& size);
    static QSize dpiScaledSize(int width, int height) { return dpiScaledSize(QSize(width, height)); }
    static QRect dpiScaledRect(const QRect& rect);
    static QRect dpiScaledRect(int x, int y, int width, int height);
};
