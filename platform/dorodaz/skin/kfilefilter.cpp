#include "dorodaz/skin/kfilefilter.h"

#include "dorodaz/skin/kdrawhelper.h"

#include <QBuffer>
#include <QIcon>
#include <QPixmap>
#include <QUrl>

namespace {
KFileFilter* g_filter = nullptr;
}

KFileFilter::KFileFilter()
{
    m_groups[Local] = {
        {QStringLiteral("filetype_writer"),
         {QStringLiteral("doc"), QStringLiteral("docx"), QStringLiteral("dot"), QStringLiteral("rtf")}},
        {QStringLiteral("filetype_sheet"), {QStringLiteral("xls"), QStringLiteral("xlsx"), QStringLiteral("csv")}},
        {QStringLiteral("filetype_slides"), {QStringLiteral("ppt"), QStringLiteral("pptx")}},
        {QStringLiteral("filetype_pdf"), {QStringLiteral("pdf")}},
        {QStringLiteral("filetype_text"), {QStringLiteral("txt"), QStringLiteral("md")}},
    };
    m_groups[Online] = {{QStringLiteral("filetype_cloud"), {QStringLiteral("clouddoc")}}};
    m_groups[Shared] = {{QStringLiteral("filetype_shared"), {QStringLiteral("shared")}}};
    m_groups[Other] = {{QStringLiteral("filetype_folder"), {QStringLiteral("folder")}}};
    const std::pair<const char*, const char*> types[] = {{"filetype_writer", "writer"},
                                                         {"filetype_sheet", "sheet"},
                                                         {"filetype_slides", "slides"},
                                                         {"filetype_pdf", "pdf"},
                                                         {"filetype_text", "text"}};
    for (const auto& [icon, type] : types)
        for (const QString& suffix : m_groups[Local].value(QLatin1String(icon)))
            m_typeOfSuffix.insert(suffix, QLatin1String(type));
}

KFileFilter* KFileFilter::instance() { return g_filter; }
void KFileFilter::setInstance(KFileFilter* filter) { g_filter = filter; }

QMap<QString, QStringList> KFileFilter::getFileTypeIconExtMap(FileTypeGroup group) const
{
    return m_groups.value(int(group));
}

bool KFileFilter::hasFileTypeIcon(const QString& suffix, const QString& type, bool online) const
{
    const QString s = suffix.toLower();
    if (!s.isEmpty() && m_typeOfSuffix.contains(s))
        return true;
    if (type.isEmpty())
        return false;
    for (auto group = m_groups.cbegin(); group != m_groups.cend(); ++group) {
        if (group.key() == Local || (group.key() == Online) != online)
            continue;
        for (const QStringList& list : group.value())
            if (!list.isEmpty() && list.first().compare(type, Qt::CaseInsensitive) == 0)
                return true;
    }
    return false;
}

QString KFileFilter::getAppTypeFromExt(const QString& suffix) const { return m_typeOfSuffix.value(suffix.toLower()); }

QString KSkinImageSchemeHandler::schemeName() { return QStringLiteral("dzskin"); }

QByteArray KSkinImageSchemeHandler::image(const QString& address)
{
    // SCHEME://skinicon/AREA/WIDTH/HEIGHT/NAME
    const QUrl url(address);
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (url.scheme() != schemeName() || url.host() != QLatin1String("skinicon") || parts.size() != 4)
        return {};
    bool okWidth = false;
    bool okHeight = false;
    const int width = parts[1].toInt(&okWidth);
    const int height = parts[2].toInt(&okHeight);
    if (!okWidth || !okHeight || width <= 0 || height <= 0 || width > 512 || height > 512)
        return {};
    const QIcon icon = KDrawHelper::bindIconStyleColor(KDrawHelper::loadIcon(parts[3]), parts[0]);
    if (icon.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(QSize(width, height)).save(&buffer, "PNG");
    return png;
}
