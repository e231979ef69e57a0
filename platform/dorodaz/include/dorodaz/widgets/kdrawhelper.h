#pragma once
// Colours of the host's theme for its own widgets.

#include <QPalette>
#include <QString>

class KDrawHelper
{
public:
    // The palette the theme gives a kind of widget ("FileDialog", ...); the application's for a
    // kind the theme does not name.
    static QPalette getPaletteFromTheme(const QString& kind);
};
