#pragma once
// A theme file: classes of colours, gradients and integer hints, by class and key.
//
//     <theme name="light">
//       <class name="CommonPalette">
//         <color key="background" value="#ffffff"/>
//         <hint key="radius" value="6"/>
//         <gradient key="banner" type="linear" start="0,0" finalStop="1,0">
//           <stop position="0" color="#ffffff"/><stop position="1" color="#dde4ee"/>
//         </gradient>
//       </class>
//     </theme>
//
// A radial gradient has "center", "focalPoint" and "radius", a conical one "center" and
// "angle"; "spread" (pad, reflect, repeat) and "mode" (logical, stretch, object) are optional.

#include <QColor>
#include <QGradient>
#include <QHash>
#include <QObject>

class KThemeLoader : public QObject
{
    Q_OBJECT
public:
    explicit KThemeLoader(QObject* parent = nullptr) : QObject(parent) {}

    // Reads the file, replacing what was read before; false when it cannot be read or parsed.
    bool setupXml(const QString& path, const QStringList& include = {}, bool merge = false, bool watch = false);
    QString themeName() const { return m_name; }

    // Each sets `found` when the class has the key.
    QColor themeColor(const QString& className, const QString& key, const QColor& fallback, bool& found,
                      bool withAlpha = true) const;
    QGradient themeGradient(const QString& className, const QString& key, const QGradient& fallback, bool& found) const;
    int themeHint(const QString& className, const QString& key, int fallback, bool& found) const;

private:
    struct Class
    {
        QHash<QString, QColor> colors;
        QHash<QString, QGradient> gradients;
        QHash<QString, int> hints;
    };
    QString m_name;
    QHash<QString, Class> m_classes;
};
