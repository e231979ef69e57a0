#include "dorodaz/widgets/kdrawhelper.h"

#include <QApplication>

QPalette KDrawHelper::getPaletteFromTheme(const QString& kind)
{
    QPalette palette = QApplication::palette();
    if (kind == QLatin1String("FileDialog")) {
        palette.setColor(QPalette::Window, QColor(0xF7, 0xF8, 0xFA));
        palette.setColor(QPalette::Highlight, QColor(0x2B, 0x6C, 0xE5));
    }
    return palette;
}
