#include "dorodaz/skin/kthemeloader.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

QPointF point(const QStringRef& text)
{
    const auto parts = text.split(QLatin1Char(','));
    return parts.size() == 2 ? QPointF(parts[0].toDouble(), parts[1].toDouble()) : QPointF();
}

QGradient readGradient(QXmlStreamReader& xml)
{
    const QXmlStreamAttributes a = xml.attributes();
    const QStringRef type = a.value(QLatin1String("type"));
    QGradient gradient;
    if (type == QLatin1String("radial"))
        gradient = QRadialGradient(point(a.value(QLatin1String("center"))), a.value(QLatin1String("radius")).toDouble(),
                                   point(a.value(QLatin1String("focalPoint"))));
    else if (type == QLatin1String("conical"))
        gradient =
            QConicalGradient(point(a.value(QLatin1String("center"))), a.value(QLatin1String("angle")).toDouble());
    else
        gradient = QLinearGradient(point(a.value(QLatin1String("start"))), point(a.value(QLatin1String("finalStop"))));
    const QStringRef spread = a.value(QLatin1String("spread"));
    gradient.setSpread(spread == QLatin1String("reflect")  ? QGradient::ReflectSpread
                       : spread == QLatin1String("repeat") ? QGradient::RepeatSpread
                                                           : QGradient::PadSpread);
    const QStringRef mode = a.value(QLatin1String("mode"));
    gradient.setCoordinateMode(mode == QLatin1String("stretch")  ? QGradient::StretchToDeviceMode
                               : mode == QLatin1String("object") ? QGradient::ObjectMode
                                                                 : QGradient::LogicalMode);
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("stop"))
            gradient.setColorAt(xml.attributes().value(QLatin1String("position")).toDouble(),
                                QColor(xml.attributes().value(QLatin1String("color")).toString()));
        xml.skipCurrentElement();
    }
    return gradient;
}

} // namespace

bool KThemeLoader::setupXml(const QString& path, const QStringList&, bool, bool)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader xml(&file);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("theme"))
        return false;
    QString name = xml.attributes().value(QLatin1String("name")).toString();
    QHash<QString, Class> classes;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("class")) {
            xml.skipCurrentElement();
            continue;
        }
        Class& target = classes[xml.attributes().value(QLatin1String("name")).toString()];
        while (xml.readNextStartElement()) {
            const QString key = xml.attributes().value(QLatin1String("key")).toString();
            const QStringRef value = xml.attributes().value(QLatin1String("value"));
            if (xml.name() == QLatin1String("color")) {
                target.colors.insert(key, QColor(value.toString()));
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("hint")) {
                target.hints.insert(key, value.toInt());
                xml.skipCurrentElement();
            } else if (xml.name() == QLatin1String("gradient")) {
                target.gradients.insert(key, readGradient(xml));
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    if (xml.hasError())
        return false;
    m_name = std::move(name);
    m_classes = std::move(classes);
    return true;
}

QColor KThemeLoader::themeColor(const QString& className, const QString& key, const QColor& fallback, bool& found,
                                bool withAlpha) const
{
    const auto c = m_classes.constFind(className);
    found = c != m_classes.constEnd() && c->colors.contains(key);
    if (!found)
        return fallback;
    QColor color = c->colors.value(key);
    if (!withAlpha)
        color.setAlpha(255);
    return color;
}

QGradient KThemeLoader::themeGradient(const QString& className, const QString& key, const QGradient& fallback,
                                      bool& found) const
{
    const auto c = m_classes.constFind(className);
    found = c != m_classes.constEnd() && c->gradients.contains(key);
    return found ? c->gradients.value(key) : fallback;
}

int KThemeLoader::themeHint(const QString& className, const QString& key, int fallback, bool& found) const
{
    const auto c = m_classes.constFind(className);
    found = c != m_classes.constEnd() && c->hints.contains(key);
    return found ? c->hints.value(key) : fallback;
}
