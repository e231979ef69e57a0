#include "services/settingsmanager.h"

#include "dorodaz/logger.h"
#include "dorodaz/profile.h"
#include "services/pathchecks.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <QCoreApplication>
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

#include <sys/stat.h>
#include <unistd.h>

// A page's INI file, open for every child on it. Qt's store works on a private copy in the
// profile, where no one else can put a link; the host reads the page's file in once, through the
// folder judged for it, and writes the copy back there as a whole new file put in place by
// renameat, so that a link that appears at the name later is replaced and never followed, and a
// full disk leaves the earlier file whole. The write happens in the store's own time: at the next
// turn of the event loop after a change, then at most once each kGap while changes keep coming,
// and at the latest when the last child goes or the program quits. Children of one file share the
// copy, and with it Qt's one cache of it, so each sees the others' writes at once.
class IniFile
{
public:
    // The open file at the place, or a new one read in from it.
    static std::shared_ptr<IniFile> open(qmr::gate::Place place);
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
    IniFile(qmr::gate::Place place, QString copy);
    void readIn();

    static constexpr int kGap = 100; // ms between two writes of one file while changes keep coming

    qmr::gate::Place m_place;
    const QString m_key; // the place as text, under which the open file is found
    const QString m_copy;
    std::unique_ptr<QSettings> m_writer; // syncs the copy; every store on it shares Qt's cache
    QTimer m_timer;
    QElapsedTimer m_sinceWrite;
    QByteArray m_written; // what the place was last given or read from
    unsigned m_mode = 0644;
    bool m_dirty = false;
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

void logFailure(const QString& what, const QString& path, int error)
{
    KxLoggerLite::write(KxLoggerLite::Level::Warning, QStringLiteral("SettingsManager"),
                        QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error))));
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

std::shared_ptr<IniFile> IniFile::open(qmr::gate::Place place)
{
    const QString key = place.path();
    if (std::shared_ptr<IniFile> file = openFiles().value(key).lock())
        return file;
    static int serial = 0;
    const QString& folder = copiesFolder();
    if (folder.isEmpty())
        return nullptr;
    std::shared_ptr<IniFile> file(new IniFile(std::move(place), folder + QStringLiteral("/%1.ini").arg(++serial)));
    openFiles().insert(key, file);
    static const bool hooked = [] {
        if (QCoreApplication::instance())
            QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &IniFile::writeBackAll);
        return true;
    }();
    (void)hooked;
    return file;
}

IniFile::IniFile(qmr::gate::Place place, QString copy)
    : m_place(std::move(place)), m_key(m_place.path()), m_copy(std::move(copy))
{
    readIn();
    m_writer = std::make_unique<CopyStore>(m_copy);
    m_timer.setSingleShot(true);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { writeBack(); });
}

void IniFile::readIn()
{
    const int fd = m_place.openForRead();
    const int error = errno;
    if (fd >= 0) {
        struct stat st;
        if (::fstat(fd, &st) == 0)
            m_mode = st.st_mode & 07777;
        QFile in;
        if (in.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            m_written = in.readAll();
        else
            ::close(fd);
    } else if (m_place.kind()) {
        logFailure(QStringLiteral("cannot read"), m_key, error);
    }
    // Qt would read a UTF-8 byte order mark as part of the first key.
    const QByteArray text = m_written.startsWith("\xef\xbb\xbf") ? m_written.mid(3) : m_written;
    QFile out(m_copy);
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
        logFailure(QStringLiteral("cannot copy"), m_key, out.error() == QFileDevice::NoError ? EIO : errno);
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
        logFailure(QStringLiteral("cannot write the copy of"), m_key, EIO);
        return false;
    }
    const QByteArray contents = copy.readAll();
    m_dirty = false;
    m_sinceWrite.restart();
    if (contents == m_written && S_ISREG(m_place.kind()))
        return true;
    if (!m_place.hasFolder() && !m_place.makeParents()) {
        logFailure(QStringLiteral("cannot make the folders of"), m_key, errno);
        m_dirty = true;
        return false;
    }
    if (!qmr::gate::writeWhole(m_place, contents, m_mode)) {
        // Kept in memory and tried again at the next change and when the last child goes.
        logFailure(QStringLiteral("cannot write"), m_key, errno);
        m_dirty = true;
        return false;
    }
    m_written = contents;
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
    m_file = IniFile::open(std::move(m_place));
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
