#include "dorodaz/profile.h"

#include "dorodaz/logger.h"
#include "win32/system.h"
#include "win32/wholefile.h"
#include "win32/winreg.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSettings>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dorodaz {

namespace {
QString g_path;

constexpr QFile::Permissions kPrivateDir = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;

// The registry names the suite's install root, the profile's "suite" folder, unless it names one.
void registerInstallRoot(const QString& root)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Tollbrix\\Office\\6.0\\Common", 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD size = 0;
    if (RegQueryValueExW(key, u"InstallRoot", nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS) {
        const QString value = root + QStringLiteral("/suite");
        // The registry file stays as it was when it cannot be written (a full disk): the root is
        // then named again at the next start.
        if (RegSetValueExW(key, u"InstallRoot", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.utf16()),
                           DWORD((value.size() + 1) * 2)) != ERROR_SUCCESS)
            KxLoggerLite::write(KxLoggerLite::Level::Warning, QStringLiteral("profile"),
                                QStringLiteral("registry.json cannot be written (%1): the install root is not named")
                                    .arg(QString::fromLocal8Bit(std::strerror(errno))));
    }
    RegCloseKey(key);
}

// Keeps a damaged file under a name that says so, moved away or copied, and tells the log.
void keepAside(const QString& path, const QString& fault, bool move)
{
    const QString stem = path + QStringLiteral(".damaged-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    const bool kept = move ? QFile::rename(path, aside) : QFile::copy(path, aside);
    const QDir root(g_path); // names within the profile are logged as such
    const QString name = root.relativeFilePath(path), asideName = root.relativeFilePath(aside);
    KxLoggerLite::write(
        KxLoggerLite::Level::Warning, QStringLiteral("profile"),
        !kept  ? QStringLiteral("%1 cannot be read (%2), nor kept aside").arg(name, fault)
        : move ? QStringLiteral("%1 cannot be read (%2); kept as %3, starting afresh").arg(name, fault, asideName)
               : QStringLiteral("%1 cannot be read whole (%2); a copy is kept as %3").arg(name, fault, asideName));
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Qt drops the lines of a settings file that it cannot parse once it writes the file back, so a
// copy of such a file is kept first, once; what could be read stays in use.
void keepDamagedSettings(const QString& folder)
{
    QDirIterator it(folder, {QStringLiteral("*.conf"), QStringLiteral("*.ini")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QSettings settings(path, QSettings::IniFormat);
        settings.allKeys(); // the file is parsed when first used
        if (settings.status() != QSettings::FormatError)
            continue;
        const QFileInfo info(path);
        const QByteArray bytes = contents(path);
        const QStringList copies = info.dir().entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
        if (std::none_of(copies.begin(), copies.end(),
                         [&](const QString& copy) { return contents(info.dir().filePath(copy)) == bytes; }))
            keepAside(path, QStringLiteral("a line that is no setting"), false);
    }
}

// The document a profile file holds when it is of the kind wanted; see KProfile::readObject.
QJsonDocument readDocument(const QString& path, bool array)
{
    // Only a file is at stake: whatever else stands in its place makes the next write fail.
    QFile file(path);
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return {};
    QString fault;
    QJsonDocument document;
    if (!file.open(QIODevice::ReadOnly)) {
        fault = file.errorString();
    } else {
        const QByteArray bytes = file.readAll();
        if (bytes.trimmed().isEmpty())
            return {};
        QJsonParseError error{};
        document = QJsonDocument::fromJson(bytes, &error);
        if (error.error != QJsonParseError::NoError)
            fault = QStringLiteral("%1 at offset %2").arg(error.errorString(), QString::number(error.offset));
        else if (document.isArray() != array)
            fault = array ? QStringLiteral("no JSON array") : QStringLiteral("no JSON object");
    }
    if (fault.isEmpty())
        return document;
    file.close();
    keepAside(path, fault, true);
    return {};
}
} // namespace

QString KProfile::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/dorodaz");
}

bool KProfile::open(const QString& path)
{
    const QString root = QDir(path.isEmpty() ? defaultPath() : path).absolutePath();
    if (!QDir().mkpath(root) || !QFile::setPermissions(root, kPrivateDir))
        return false;
    for (const char* sub : {"logs", "data", "cloud", "suite", "usage", "trust/roots"}) {
        if (!QDir(root).mkpath(QLatin1String(sub)))
            return false;
    }
    g_path = root;
    readObject(root + QStringLiteral("/registry.json")); // the registry is written back as soon as it is used
    win32::setStateFolder(root.toStdU16String());
    registerInstallRoot(root);
    // The user's settings files, native and INI alike, live in the profile too.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, root + QStringLiteral("/settings"));
    keepDamagedSettings(root + QStringLiteral("/settings"));
    return true;
}

bool KProfile::isOpen() { return !g_path.isEmpty(); }
QString KProfile::path() { return g_path; }

QString KProfile::filePath(const QString& relative)
{
    return g_path.isEmpty() ? QString() : g_path + QLatin1Char('/') + relative;
}

bool KProfile::writeAtomically(const QString& path, const QByteArray& contents)
{
    return win32::writeWholeFile(path, contents, 0600);
}

bool KProfile::appendWhole(const QString& path, const QByteArray& contents)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    const char* at = contents.constData();
    qint64 left = ok ? contents.size() : 0;
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Only this writer's part goes: the lines before it stay as they were.
            const int cut = ::ftruncate(fd, st.st_size);
            (void)cut;
            ok = false;
            break;
        }
        at += n;
        left -= n;
    }
    ::close(fd);
    return ok;
}

QJsonObject KProfile::readObject(const QString& path) { return readDocument(path, false).object(); }
QJsonArray KProfile::readArray(const QString& path) { return readDocument(path, true).array(); }

} // namespace dorodaz
