#include "services/pathchecks.h"

#include "dorodaz/plugins/kpluginconfig.h"
#include "qmr/dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegExp>

namespace {

QString withForwardSlashes(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

// Forbidden as written, or where it leads.
bool isForbiddenTarget(const QString& path)
{
    return isInForbiddenDownloadDir(path) || isInForbiddenDownloadDir(resolvedPath(path));
}

} // namespace

QString resolvedPath(const QString& path)
{
    QString clean = QDir::cleanPath(withForwardSlashes(path));
    // The deepest part that exists decides where the rest would be made.
    QString head = clean;
    QString tail;
    while (!head.isEmpty() && !QFileInfo::exists(head)) {
        const int slash = head.lastIndexOf(QLatin1Char('/'));
        if (slash < 0)
            return clean;
        tail = head.mid(slash) + tail;
        head = head.left(slash);
        if (head.isEmpty())
            head = QStringLiteral("/");
    }
    const QString real = QFileInfo(head).canonicalFilePath();
    if (real.isEmpty())
        return clean;
    return QDir::cleanPath(real + tail);
}

bool holdsForbiddenLocation(const QString& folder)
{
    const QString target = resolvedPath(folder);
    const QString prefix = target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/');
    QStringList locations = qmr::dirs::forbiddenLocations();
    locations.append(kpluginconfig::pluginDownloadDir());
    for (const QString& location : locations) {
        for (const QString& place : {location, resolvedPath(location)}) {
            if (!place.isEmpty() && (place == target || place.startsWith(prefix)))
                return true;
        }
    }
    return false;
}

bool isInForbiddenDownloadDir(const QString& path)
{
    return qmr::dirs::inBlacvOvirivuvDir(path) || kpluginconfig::inPluginDownloadDir(path);
}

bool isLegalPath(const QString& path, QString& normalized)
{
    static const QRegExp leadingParents(QStringLiteral("^(\\.\\./)+"));
    static const QRegExp environment(QStringLiteral("^%(.*)%"));
    if (path.isEmpty())
        return false;
    normalized = path;
    if (!QDir::isRelativePath(normalized))
        return !isForbiddenTarget(normalized);

    normalized.remove(leadingParents);
    normalized = QDir::cleanPath(withForwardSlashes(normalized));
    if (!QDir::isRelativePath(normalized))
        return !isForbiddenTarget(normalized);

    QRegExp variable = environment;
    if (variable.indexIn(normalized) == 0) {
        // A variable that is unset or empty would turn the rest into a path of its own choosing.
        const QString name = variable.cap(1);
        const QString value = name.isEmpty() ? QString() : QProcessEnvironment::systemEnvironment().value(name);
        if (value.isEmpty())
            return false;
        normalized.replace(0, variable.matchedLength(), value);
    }
    if (QDir::isRelativePath(normalized))
        return false;
    return !isForbiddenTarget(normalized);
}

bool isInPluginPoolDir(const QString& path)
{
    static const QString pool = [] {
        const QString dir = kpluginconfig::pluginPoolDir();
        return dir.isEmpty() ? dir : QDir::toNativeSeparators(QDir::cleanPath(dir));
    }();
    const QString candidate = QDir::toNativeSeparators(QDir::cleanPath(path)).trimmed();
    if (pool.isEmpty() || candidate.size() < pool.size() || !candidate.startsWith(pool, Qt::CaseInsensitive))
        return false;
    if (pool.endsWith(QDir::separator()) || candidate.size() == pool.size())
        return true;
    return candidate.at(pool.size()) == QDir::separator();
}

bool checkDirPath(QString& path, QString& error)
{
    path = QDir::toNativeSeparators(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        error = QStringLiteral("%1 is not existed").arg(path);
        return false;
    }
    if (!info.isDir()) {
        error = QStringLiteral("%1 is not dir").arg(path);
        return false;
    }
    return true;
}
