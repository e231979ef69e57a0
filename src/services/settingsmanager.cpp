#include "services/settingsmanager.h"

#include "dorodaz/logger.h"
#include "dorodaz/profile.h"
#include "services/pathchecks.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"
#include "win32/wholefile.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A page's INI file, open for every child on it. Qt's store works on a private copy in the
// profile, where no one else can put a link; the host reads the page's file in once, through the
// folder judged for it, and writes the copy back as a whole new file put in place by renameat, so
// that a link that appears at the name later is replaced and never followed, and a full disk
// leaves the earlier file whole. While idle it holds no descriptor: each write judges the page's
// path again and writes through the folder that judgement holds, and only when that is still the
// folder the file was opened in. The write happens in the store's own time: at the next turn of
// the event loop after a change, then at most once each kGap while changes keep coming, and at the
// latest when the last child goes or the program quits. Children of one file share the copy, and
// with it Qt's one cache of it, so each sees the others' writes at once. A file is known by the
// folder the kernel reaches (its device, inode and birth) and the name in it, not by the text of
// its path.
class IniFile
{
public:
    // The open file at the place, or a new one read in from it; `path` is the page's path as judged.
    static std::shared_ptr<IniFile> open(const qmr::gate::Place& place, const QString& path);
    ~IniFile();

    // The copy that Qt's stores on this file work on.
    const QString& copy() const { return m_copy; }
    // A store changed the copy: it is written back in its own time.
    void changed();
    // Writes pending changes back now; true when there were none or they are written.
    bool writeBack();
    // Writes back every open file that has changes, as the program quits.
    static void writeBackAll();

private:
    IniFile(const qmr::gate::Place& place, QString path, QString key, QString copy);
    void readIn(const qmr::gate::Place& place);
    // Qt cannot parse the file it read: a copy of it is kept aside beside it, once, and the copy
    // the stores work on holds what could be read, to be written back as a sound file.
    void keepDamaged(const qmr::gate::Place& place);
    // Writes `bytes` under a name of its own and reads them as Qt does into `values`.
    QSettings::Status readBack(const QByteArray& bytes, QVariantMap& values) const;
    // Tells the log why the file is not written, once for as long as the same reason holds.
    void logFailure(const QString& what, int error);

    static constexpr int kGap = 100; // ms between two writes of one file while changes keep coming

    const QString m_path; // the page's path, judged again at each write
    QString m_key;        // the reached place, under which the open file is found
    const QString m_copy;
    std::unique_ptr<QSettings> m_writer; // syncs the copy; every store on it shares Qt's cache
    QTimer m_timer;
    QElapsedTimer m_sinceWrite;
    QByteArray m_written; // what the place was last given or read from
    QString m_told;       // the last failure told to the log
    unsigned m_mode = 0644;
    bool m_dirty = false;
    bool m_refused = false; // a file that could not be copied, or damaged and not kept aside: no store on it
};

namespace {

// The open files by place, for the children that open the same one.
QHash<QString, std::weak_ptr<IniFile>>& openFiles()
{
    // Never destroyed: a child that goes late in the program's end still finds it.
    static auto* files = new QHash<QString, std::weak_ptr<IniFile>>;
    return *files;
}

// The private folder of the copies: in the profile's settings folder, gone with the process.
const QString& copiesFolder()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString settings =
            dorodaz::KProfile::isOpen() ? dorodaz::KProfile::filePath(QStringLiteral("settings")) : QDir::tempPath();
        QDir().mkpath(settings);
        return std::make_unique<QTemporaryDir>(settings + QStringLiteral("/pages-XXXXXX"));
    }();
    static const QString path = folder->isValid() ? folder->path() : QString();
    return path;
}

// The place as the kernel knows it: the held folder's device, inode and birth, then the folders
// still to make and the name. A folder removed and made again under the same name is another
// place. Empty when the folder cannot be looked at.
QString identityOf(const qmr::gate::Place& place)
{
    struct statx st
    {
    };
    if (!place.isValid() || ::statx(place.folder(), "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &st) != 0)
        return QString();
    const bool born = st.stx_mask & STATX_BTIME;
    return QStringLiteral("%1:%2:%3:%4.%5")
               .arg(st.stx_dev_major)
               .arg(st.stx_dev_minor)
               .arg(st.stx_ino)
               .arg(born ? st.stx_btime.tv_sec : 0)
               .arg(born ? st.stx_btime.tv_nsec : 0) +
           place.below();
}

QByteArray readAll(int fd)
{
    QFile in;
    if (!in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return QByteArray();
    }
    return in.readAll();
}

// Whether a file aside in the folder, named `prefix` and more, holds `bytes`.
bool keptAlready(int folder, const QByteArray& prefix, const QByteArray& bytes)
{
    const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    bool kept = false;
    while (const dirent* entry = ::readdir(dir)) {
        if (kept || !QByteArray(entry->d_name).startsWith(prefix))
            continue;
        const int file = ::openat(folder, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        struct stat st;
        if (file >= 0 && ::fstat(file, &st) == 0 && S_ISREG(st.st_mode))
            kept = readAll(file) == bytes;
        else if (file >= 0)
            ::close(file);
    }
    ::closedir(dir);
    return kept;
}

// Qt's store on a copy: it leaves the writing back to the file, and so never syncs on its own turn.
class CopyStore : public QSettings
{
public:
    explicit CopyStore(const QString& copy) : QSettings(copy, QSettings::IniFormat) {}

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true; // the file writes the copy when it writes back
        return QSettings::event(event);
    }
};

} // namespace

std::shared_ptr<IniFile> IniFile::open(const qmr::gate::Place& place, const QString& path)
{
    const QString key = identityOf(place);
    if (key.isEmpty())
        return nullptr;
    if (std::shared_ptr<IniFile> file = openFiles().value(key).lock())
        return file;
    static int serial = 0;
    const QString& folder = copiesFolder();
    if (folder.isEmpty())
        return nullptr;
    std::shared_ptr<IniFile> file(new IniFile(place, path, key, folder + QStringLiteral("/%1.ini").arg(++serial)));
    if (file->m_refused)
        return nullptr;
    openFiles().insert(key, file);
    static const bool hooked = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &IniFile::writeBackAll);
        return true;
    }();
    (void)hooked;
    return file;
}

IniFile::IniFile(const qmr::gate::Place& place, QString path, QString key, QString copy)
    : m_path(std::move(path)), m_key(std::move(key)), m_copy(std::move(copy))
{
    readIn(place);
    m_writer = std::make_unique<CopyStore>(m_copy);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { writeBack(); });
    if (m_dirty)
        changed();
}

void IniFile::readIn(const qmr::gate::Place& place)
{
    const int fd = place.openForRead();
    const int error = errno;
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0)
            m_mode = st.st_mode & 07777;
        m_written = readAll(fd);
    } else if (place.kind()) {
        logFailure(QStringLiteral("cannot read"), error);
    }
    // Qt would read a UTF-8 byte order mark as part of the first key. A copy cut short (a full
    // profile disk) would be written back as the file: no store then.
    const QByteArray text = m_written.startsWith("\xef\xbb\xbf") ? m_written.mid(3) : m_written;
    if (!win32::writeWholeFile(m_copy, text)) {
        logFailure(QStringLiteral("cannot copy"), errno);
        m_refused = true;
        return;
    }
    if (!m_written.isEmpty())
        keepDamaged(place);
}

QSettings::Status IniFile::readBack(const QByteArray& bytes, QVariantMap& values) const
{
    // Parsed under a name of its own, so that Qt's cache of the copy never holds what it reads.
    const QString probe = m_copy + QStringLiteral(".read");
    if (!win32::writeWholeFile(probe, bytes))
        return QSettings::AccessError;
    QSettings::Status status;
    {
        QSettings read(probe, QSettings::IniFormat);
        const QStringList keys = read.allKeys();
        status = read.status();
        for (const QString& key : keys)
            values.insert(key, read.value(key));
    }
    QFile::remove(probe);
    return status;
}

void IniFile::keepDamaged(const qmr::gate::Place& place)
{
    QVariantMap values;
    if (readBack(m_written, values) != QSettings::FormatError)
        return;
    const QByteArray prefix = place.name() + ".damaged-";
    const QByteArray stem =
        prefix + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmssZ")).toLatin1();
    QByteArray aside = stem;
    struct stat st;
    for (int n = 2; ::fstatat(place.folder(), aside.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0; ++n)
        aside = stem + '-' + QByteArray::number(n);
    if (keptAlready(place.folder(), prefix, m_written)) {
        KxLoggerLite::write(KxLoggerLite::Level::Warning, QStringLiteral("SettingsManager"),
                            QStringLiteral("%1 holds a line that is no setting, kept aside before; it is written "
                                           "again with what could be read")
                                .arg(m_path));
    } else if (win32::writeWholeAt(place.folder(), aside, m_written, m_mode)) {
        KxLoggerLite::write(KxLoggerLite::Level::Warning, QStringLiteral("SettingsManager"),
                            QStringLiteral("%1 holds a line that is no setting; a copy is kept as %2, and the "
                                           "file is written again with what could be read")
                                .arg(m_path, QFile::decodeName(aside)));
    } else {
        // Not kept, not replaced: the file stays as it is and no store is made on it.
        logFailure(QStringLiteral("cannot keep aside a damaged"), errno);
        m_refused = true;
        return;
    }
    QFile::remove(m_copy);
    QSettings sound(m_copy, QSettings::IniFormat);
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        sound.setValue(it.key(), it.value());
    sound.sync();
    m_dirty = true;
}

IniFile::~IniFile()
{
    writeBack();
    m_writer.reset();
    auto& files = openFiles();
    const auto it = files.constFind(m_key);
    if (it != files.cend() && it->expired())
        files.erase(it);
    QFile::remove(m_copy);
    QFile::remove(m_copy + QStringLiteral(".lock"));
}

void IniFile::logFailure(const QString& what, int error)
{
    const QString line = QStringLiteral("%1 %2: %3").arg(what, m_path, QString::fromLocal8Bit(std::strerror(error)));
    if (line == m_told)
        return;
    m_told = line;
    KxLoggerLite::write(KxLoggerLite::Level::Warning, QStringLiteral("SettingsManager"), line);
}

void IniFile::changed()
{
    m_dirty = true;
    if (m_timer.isActive())
        return;
    const qint64 since = m_sinceWrite.isValid() ? m_sinceWrite.elapsed() : kGap;
    m_timer.start(int(std::max<qint64>(0, kGap - since)));
}

bool IniFile::writeBack()
{
    m_timer.stop();
    if (!m_dirty)
        return true;
    m_writer->sync();
    QFile copy(m_copy);
    if (m_writer->status() != QSettings::NoError || !copy.open(QIODevice::ReadOnly)) {
        logFailure(QStringLiteral("cannot write the copy of"), EIO);
        return false;
    }
    const QByteArray contents = copy.readAll();
    m_dirty = false;
    m_sinceWrite.restart();
    // Judged again where the kernel reaches it now, and written only into the folder the file
    // was opened in: one removed and made again, or a link put in its way, is another place.
    qmr::gate::Place place;
    if (!reachFileToWrite(m_path, place) || identityOf(place) != m_key) {
        logFailure(QStringLiteral("the folder it was opened in is gone from"),
                   place.systemError() ? place.systemError() : ENOENT);
        m_dirty = true;
        return false;
    }
    if (contents == m_written && S_ISREG(place.kind())) {
        m_told.clear();
        return true;
    }
    if (!place.hasFolder()) {
        if (!place.makeParents()) {
            logFailure(QStringLiteral("cannot make the folders of"), errno);
            m_dirty = true;
            return false;
        }
        // Found from now on under the folder just made.
        auto& files = openFiles();
        const std::weak_ptr<IniFile> self = files.take(m_key);
        m_key = identityOf(place);
        files.insert(m_key, self);
    }
    if (!qmr::gate::writeWhole(place, contents, m_mode)) {
        // Kept in memory and tried again at the next change and when the last child goes.
        logFailure(QStringLiteral("cannot write"), errno);
        m_dirty = true;
        return false;
    }
    m_written = contents;
    m_told.clear();
    return true;
}

void IniFile::writeBackAll()
{
    for (const std::weak_ptr<IniFile>& open : openFiles()) {
        if (const std::shared_ptr<IniFile> file = open.lock())
            file->writeBack();
    }
}

namespace {

enum Format : std::int32_t { Native = 0, Ini = 1 };

QString missing() { return QStringLiteral("missing required parameters."); }
QString invalid() { return QStringLiteral("Setting is invalid."); }

std::unique_ptr<QSettings> openNativeStore()
{
    auto store = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Tollbrix"),
                                             QStringLiteral("Office"));
    for (const char* group : {"6.0", "Common", "plugins"})
        store->beginGroup(QLatin1String(group));
    return store;
}

} // namespace

void KJsApiSettingsManager::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiSettingsManager>(list).method<&KJsApiSettingsManager::settings>(u"settings", {param::object},
                                                                                          kDefaultFlags, VT_UNKNOWN);
}

HRESULT KJsApiSettingsManager::settings(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const std::int32_t format = options->getInt(QStringLiteral("format"), -1);
    if (format != Native && format != Ini)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Format is illegal."));
    auto creationArg = makeJsonObject();
    qmr::gate::Place place;
    if (format == Ini) {
        QString path = options->getString(QStringLiteral("path"), QString());
        if (path.isEmpty())
            return call.fail(ErrorCode::BadArgument, missing());
        // The store reads the file at once and writes it back later: a pipe or device there would
        // hang the host, and a link would give it another file's keys, so a link is removed.
        if (!reachFileToWrite(path, place, &path)) {
            // A system that could not walk the path (no descriptors left, no memory) refused no
            // argument: the store cannot be made, and the log says why.
            if (const int error = place.systemError()) {
                logUnwritten(QStringLiteral("SettingsManager.settings"), path, error);
                return call.fail(ErrorCode::Failed, invalid());
            }
            return call.fail(ErrorCode::BadArgument, QStringLiteral("Path is illegal."));
        }
        creationArg->setString(QStringLiteral("path"), path);
    }
    auto* settings = new KJsApiSettings;
    settings->holdPlace(std::move(place));
    creationArg->setInt(QStringLiteral("format"), format);
    KJSVariant child;
    if (FAILED(
            bindNewObject(settings, KJsApiSettings::creationMode, &child, static_cast<IJSONValue*>(creationArg.get()))))
        return call.fail(ErrorCode::Failed, invalid());
    if (!settings->isOpen())
        return call.fail(ErrorCode::Failed, invalid());
    return call.succeed(child);
}

void KJsApiSettings::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiSettings>(list)
        .method<&KJsApiSettings::setValue>(u"setValue", {param::object}, MemberFlags{0x2})
        .method<&KJsApiSettings::getValue>(u"getValue", {param::object}, MemberFlags{0x1});
}

void KJsApiSettings::initialize()
{
    m_options = ComPtr<IJSONValue>(static_cast<IJSONValue*>(const_cast<void*>(creationArg())));
    if (!m_options)
        return;
    const std::int32_t format = m_options->getInt(QStringLiteral("format"), Native);
    m_store.reset();
    m_file.reset();
    if (format == Native) {
        m_store = openNativeStore();
        return;
    }
    if (!m_place.isValid()) {
        // Made without a place judged for it: the path of the creation argument, judged now.
        if (!reachFileToWrite(m_options->getString(QStringLiteral("path"), QString()), m_place))
            return;
    }
    m_file = IniFile::open(m_place, m_options->getString(QStringLiteral("path"), QString()));
    m_place = qmr::gate::Place(); // the file judges its path again when it writes
    if (m_file)
        m_store = std::make_unique<CopyStore>(m_file->copy());
}

KJsApiSettings::~KJsApiSettings()
{
    if (m_file)
        m_file->writeBack();
    m_store.reset();
}

std::optional<HRESULT> KJsApiSettings::refuse(MemberCall& call, ComPtr<IJSONValue>& options, QString& key)
{
    if (!m_store)
        return call.fail(ErrorCode::Failed, invalid());
    options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    key = options->getString(QStringLiteral("key"), QString());
    if (key.isEmpty())
        return call.fail(ErrorCode::BadArgument, missing());
    return std::nullopt;
}

HRESULT KJsApiSettings::getValue(MemberCall& call)
{
    ComPtr<IJSONValue> options;
    QString key;
    if (const auto refused = refuse(call, options, key))
        return *refused;
    KJSVariant fallback;
    options->getValue(QStringLiteral("defaultValue"), fallback);
    return call.succeed(m_store->value(key, variantToQVariant(fallback)));
}

HRESULT KJsApiSettings::setValue(MemberCall& call)
{
    ComPtr<IJSONValue> options;
    QString key;
    if (const auto refused = refuse(call, options, key))
        return *refused;
    KJSVariant value;
    options->getValue(QStringLiteral("value"), value);
    if (value.isNullOrEmpty())
        return call.fail(ErrorCode::BadArgument, missing());
    m_store->setValue(key, variantToQVariant(value));
    // Written back in the file's own time; a file that cannot be written keeps the value in memory
    // for the child's life, unreported, and the log says why.
    if (m_file)
        m_file->changed();
    return call.succeed();
}
