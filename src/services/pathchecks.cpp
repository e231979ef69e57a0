#include "services/pathchecks.h"

#include "dorodaz/logger.h"
#include "dorodaz/plugins/kpluginconfig.h"
#include "qmr/dirs.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegExp>

#include <cstring>

#include <sys/stat.h>

QString pagePath(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return path;
}

namespace {

// The normalisation of a page's path; false when it stays relative.
bool normalize(const QString& path, QString& normalized)
{
    static const QRegExp leadingParents(QStringLiteral("^(\\.\\./)+"));
    static const QRegExp environment(QStringLiteral("^%(.*)%"));
    normalized = pagePath(path);
    if (!QDir::isRelativePath(normalized))
        return true;
    normalized.remove(leadingParents);
    normalized = QDir::cleanPath(normalized);
    if (!QDir::isRelativePath(normalized))
        return true;
    QRegExp variable = environment;
    if (variable.indexIn(normalized) == 0) {
        // Unset or empty, a variable is the empty text; whether the rest stands is the relative rule's.
        const QString name = variable.cap(1);
        const QString value = name.isEmpty() ? QString() : QProcessEnvironment::systemEnvironment().value(name);
        normalized.replace(0, variable.matchedLength(), value);
    }
    return !QDir::isRelativePath(normalized);
}

} // namespace

bool holdsForbiddenLocation(const QString& folder) { return ForbiddenPlaces().liesWithin(folder); }

bool isInForbiddenDownloadDir(const QString& path) { return ForbiddenPlaces().holds(path); }

bool ForbiddenPlaces::holds(const QString& path) const
{
    return m_runtime.holds(path) || kpluginconfig::inPluginDownloadDir(path);
}

bool ForbiddenPlaces::liesWithin(const QString& folder) const
{
    if (m_runtime.liesWithin(folder))
        return true;
    const QString downloads = kpluginconfig::pluginDownloadDir();
    return !downloads.isEmpty() && (qmr::dirs::isAtOrBelow(downloads, folder) ||
                                    qmr::dirs::isAtOrBelow(qmr::gate::reachedPath(downloads), folder));
}

bool reachLegalPath(const QString& path, qmr::gate::Place& place, QString* normalized, const ForbiddenPlaces& forbidden)
{
    place = qmr::gate::Place();
    if (path.isEmpty())
        return false;
    QString form;
    const bool absolute = normalize(path, form);
    if (normalized)
        *normalized = form;
    return absolute && qmr::gate::reach(form, place) && !forbidden.holds(place.path());
}

bool reachLegalPath(const QString& path, qmr::gate::Place& place, QString* normalized)
{
    return reachLegalPath(path, place, normalized, ForbiddenPlaces());
}

bool isOrdinaryPlace(const qmr::gate::Place& place)
{
    const unsigned existing = place.kind();
    // A folder there makes the write fail later, as it would anyway; it cannot hang.
    return !existing || S_ISREG(existing) || S_ISDIR(existing) || S_ISLNK(existing);
}

bool clearForWrite(const qmr::gate::Place& place) { return isOrdinaryPlace(place) && place.dropLink(); }

bool reachFileToWrite(const QString& path, qmr::gate::Place& place, QString* normalized)
{
    return reachLegalPath(path, place, normalized) && clearForWrite(place);
}

bool reachLegalFolder(const QString& path, qmr::gate::Place& place, const ForbiddenPlaces& forbidden)
{
    QString form;
    if (!reachLegalPath(path, place, &form, forbidden))
        return false;
    if (!place.kind() && (!place.hasFolder() || !place.makeFolders()))
        return false;
    return qmr::gate::reachFolder(form, place) && !forbidden.holds(place.path());
}

bool reachLegalFolder(const QString& path, qmr::gate::Place& place)
{
    return reachLegalFolder(path, place, ForbiddenPlaces());
}

bool isLegalPath(const QString& path, QString& normalized)
{
    qmr::gate::Place place;
    return reachLegalPath(path, place, &normalized);
}

void logUnwritten(const QString& what, const QString& path, int error)
{
    const QString why = error ? QString::fromLocal8Bit(std::strerror(error)) : QStringLiteral("unknown error");
    logUnwritten(what, path, QStringLiteral("%1 (errno %2)").arg(why, QString::number(error)));
}

void logUnwritten(const QString& what, const QString& path, const QString& why)
{
    KxLoggerLite::write(KxLoggerLite::Level::Error, QStringLiteral("dorodazjsapi"),
                        QStringLiteral("%1: %2 could not be written: %3").arg(what, path, why));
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
