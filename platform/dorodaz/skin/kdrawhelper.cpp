#include "dorodaz/skin/kdrawhelper.h"

#include "dorodaz/skin/kthemeloader.h"

#include <QPainter>
#include <QPixmap>

#include <map>

namespace {

const KThemeLoader* g_theme = nullptr;

// The skin's icons: a tile in a colour with a short label.
struct IconSpec
{
    const char* label;
    QRgb color;
};

const std::map<QString, IconSpec>& iconSpecs()
{
    static const std::map<QString, IconSpec> specs{
        {QStringLiteral("filetype_writer"), {"W", 0xff2b6de5}},
        {QStringLiteral("filetype_sheet"), {"S", 0xff1e9e5a}},
        {QStringLiteral("filetype_slides"), {"P", 0xffe0662c}},
        {QStringLiteral("filetype_pdf"), {"PDF", 0xffd93f3f}},
        {QStringLiteral("filetype_text"), {"T", 0xff646a73}},
        {QStringLiteral("filetype_cloud"), {"C", 0xff3d8bfd}},
        {QStringLiteral("filetype_shared"), {"Sh", 0xff8a5cf5}},
        {QStringLiteral("filetype_folder"), {"F", 0xffe8b339}},
        {QStringLiteral("close"), {"x", 0xff646a73}},
        {QStringLiteral("settings"), {"*", 0xff646a73}},
    };
    return specs;
}

QPixmap drawTile(const IconSpec& spec, int size, const QColor& color)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(0, 0, size, size), size / 6.0, size / 6.0);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(std::max(6, size / (qstrlen(spec.label) > 1 ? 3 : 2)));
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::fromLatin1(spec.label));
    return pixmap;
}

QIcon drawIcon(const IconSpec& spec, const QColor& color)
{
    QIcon icon;
    for (int size : {16, 24, 32, 48})
        icon.addPixmap(drawTile(spec, size, color));
    return icon;
}

} // namespace

void KDrawHelper::setCurrentTheme(const KThemeLoader* theme) { g_theme = theme; }
const KThemeLoader* KDrawHelper::currentTheme() { return g_theme; }

QString KDrawHelper::getCurrentSkinNameFromTheme() { return g_theme ? g_theme->themeName() : QString(); }

QColor KDrawHelper::getColorFromTheme(const QString& className, const QString& key, const QColor& fallback,
                                      bool withAlpha)
{
    bool found = false;
    return g_theme ? g_theme->themeColor(className, key, fallback, found, withAlpha) : fallback;
}

QGradient KDrawHelper::getGradientFromTheme(const QString& className, const QString& key, const QGradient& fallback)
{
    bool found = false;
    return g_theme ? g_theme->themeGradient(className, key, fallback, found) : fallback;
}

int KDrawHelper::getHintFromTheme(const QString& className, const QString& key, int fallback)
{
    bool found = false;
    return g_theme ? g_theme->themeHint(className, key, fallback, found) : fallback;
}

QIcon KDrawHelper::loadIcon(const QString& name)
{
    const auto it = iconSpecs().find(name);
    return it == iconSpecs().end() ? QIcon() : drawIcon(it->second, QColor::fromRgba(it->second.color));
}

QIcon KDrawHelper::bindIconStyleColor(const QIcon& icon, const QString& themeArea)
{
    const QColor color = getColorFromTheme(themeArea, QStringLiteral("iconColor"), QColor());
    if (icon.isNull() || !color.isValid())
        return icon;
    // Tints every size of the icon, keeping its shape.
    QIcon bound;
    for (const QSize& size : icon.availableSizes()) {
        QPixmap pixmap = icon.pixmap(size);
        QPainter painter(&pixmap);
        painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
        painter.fillRect(pixmap.rect(), QColor(color.red(), color.green(), color.blue(), 110));
        painter.end();
        bound.addPixmap(pixmap);
    }
    return bound;
}
