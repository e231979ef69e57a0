/*
 * Answers small questions about the running application and its screen, and shows a folder on the
 * desktop through xdg-open.
 */
#include "qmr/runtime.h"

#include "win32/launcher.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>

namespace qmr {

QString getLibFileName(const QString& name)
{
    return name.isEmpty() ? QString() : QStringLiteral("lib%1.so").arg(name);
}

QString appName() { return QCoreApplication::applicationName(); }

double dpiScaled()
{
    // Without a GUI application there is no screen to ask, and the scale is 1.0. 144 dots per inch
    // at a pixel ratio of 2 give 3.0.
    const QScreen* screen =
        qobject_cast<QGuiApplication*>(QCoreApplication::instance()) ? QGuiApplication::primaryScreen() : nullptr;
    return screen ? screen->logicalDotsPerInch() / 96.0 * screen->devicePixelRatio() : 1.0;
}

namespace deruz {

bool exploreTo(const QString& path, bool select)
{
    QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString folder = select ? info.absolutePath() : info.absoluteFilePath();
    return win32::launchDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace deruz

} // namespace qmr
