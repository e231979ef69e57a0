#pragma once
// The host's interface scale: script sees logical pixels, Qt device-independent ones times this.

#include <QRect>

class KLiteStyle
{
public:
    static double dpi();
    static void setDpi(double scale);
    static int dpiScaled(int value);
    static QSize dpiScaledSize(const QSize& size);
    static QRect dpiScaledRect(const QRect& rect);
};
