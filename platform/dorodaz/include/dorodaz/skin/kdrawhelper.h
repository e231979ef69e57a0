#pragma once
// Drawing in the current skin: its theme's colours, gradients and hints, and the skin's icons.

#include <QColor>
#include <QGradient>
#include <QIcon>

class KThemeLoader;

class KDrawHelper
{
public:
    // The theme the program draws with now, or null; the skin sets it.
    static void setCurrentTheme(const KThemeLoader* theme);
    static const KThemeLoader* currentTheme();

    static QString getCurrentSkinNameFromTheme();
    static QColor getColorFromTheme(const QString& className, const QString& key, const QColor& fallback,
                                    bool withAlpha = true);
    static QGradient getGradientFromTheme(const QString& className, const QString& key, const QGradient& fallback);
    static int getHintFromTheme(const QString& className, const QString& key, int fallback);

    // A skin icon by name (those of the file filter among them); a null icon for another name.
    static QIcon loadIcon(const QString& name);
    // The icon drawn in the colour the theme gives the area ("iconColor" of the class of that name).
    static QIcon bindIconStyleColor(const QIcon& icon, const QString& themeArea);
};
