#include "dorodaz/plugins/kpluginconfig.h"

#include "qmr/dirs.h"
#include "qmr/kcmc.h"
#include "qmr/runtime.h"

#include <QDir>
#include <QFileInfo>

namespace kpluginconfig {

namespace {

QString productHome()
{
    QString home = qmr::dirs::tollbrixHome();
    if (home.isEmpty())
        return home;
    QString product =
        qmr::kcmc::value(QStringLiteral("PluginPlatformProductName"), QStringLiteral("value"), nullptr).toString();
    if (product.isEmpty())
        product = QStringLiteral("orv");
    return QDir::cleanPath(home + QLatin1Char('/') + product);
}

} // namespace

QString pluginPoolDir()
{
    const QString home = productHome();
    return home.isEmpty() ? home : home + QStringLiteral("/addons/pool/win-x64");
}

QString getPluginPath(const QString& name, const QString& version)
{
    const QString pool = pluginPoolDir();
    if (pool.isEmpty() || name.isEmpty())
        return {};
    QString folder = pool + QLatin1Char('/') + name;
    if (!version.isEmpty())
        folder += QLatin1Char('/') + version;
    return QFileInfo(folder).isDir() ? folder : QString();
}

QString pluginDownloadDir()
{
    const QString home = productHome();
    return home.isEmpty() ? home : home + QStringLiteral("/addons/download");
}

bool inPluginDownloadDir(const QString& path)
{
    const QString folder = pluginDownloadDir();
    if (folder.isEmpty() || path.isEmpty())
        return false;
    QString p = path;
    p.replace(QLatin1Char('\\'), QLatin1Char('/'));
    p = QDir::cleanPath(p);
    return p == folder || p.startsWith(folder + QLatin1Char('/'));
}

} // namespace kpluginconfig
