#include "qmr/runtime.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

namespace qmr {

QString getLibFileName(const QString& name)
{
    return name.isEmpty() ? QString() : QStringLiteral("lib%1.so").arg(name);
}

QString appName() { return QCoreApplication::applicationName(); }

namespace deruz {

bool exploreTo(const QString& path, bool select)
{
    QFileInfo info(path);
    if (!info.exists())
        return false;
    const QString folder = select ? info.absolutePath() : info.absoluteFilePath();
    return QProcess::startDetached(QStringLiteral("xdg-open"), {folder});
}

} // namespace deruz

} // namespace qmr
