/*
 * Packs a folder into a ZIP archive, or unpacks one, when a page calls for it. Both members go
 * through start(), which answers bad arguments at once and hands the long work to the promise
 * service. The task then runs compressFolder or uncompressZipFile, which return false and give a
 * reason through an optional out parameter. That reason ends in the log, while the page is told
 * only success or error. Both workers reach their destination through a held qmr::gate::Place, and
 * both stop between entries once the page has gone.
 */
#include "services/tools/compress.h"

#include "dorodaz/logger.h"
#include "qmr/unfinished.h"
#include "services/pathchecks.h"
#include "win32/text.h"

#include <zipkit/zipkit.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>

#include <sys/stat.h>

namespace {

// Lets the reading side leave through its many early returns with the archive closed. The packing
// side closes by hand instead, because it needs the status that closing returns.
struct ArchiveCloser
{
    void operator()(zipkit::Archive* archive) const { zipkit::closeArchive(archive); }
};
using ReadArchive = std::unique_ptr<zipkit::Archive, ArchiveCloser>;

// Sets the reason of a failure, when one is asked for, and answers false.
bool failed(QString* why, const QString& reason)
{
    if (why)
        *why = reason;
    return false;
}

// The system's word for the last error, with its number.
QString systemError(int error)
{
    // Callers set errno to 0 before the call they ask about, so 0 here means that call failed
    // without setting it, and an older, unrelated error is not reported.
    if (!error)
        return QStringLiteral("the system gave no reason");
    return QStringLiteral("%1 (errno %2)").arg(QString::fromLocal8Bit(std::strerror(error)), QString::number(error));
}

// A folder still to walk, with the real folders above it, so that a link back up is not followed.
struct PendingFolder
{
    QString path;
    // Canonical paths, ending with that of this folder itself, so a link to the folder that holds
    // it is caught as well.
    QStringList realAncestors;
};

// The kit's files beside their targets are noted while they are written, as every long write's.
void noteParts()
{
    // The initialiser of a local static runs once even when several tasks arrive together, so the
    // watcher is set a single time.
    static const bool watched = [] {
        zipkit::setPartWatcher({&qmr::gate::noteUnfinished, &qmr::gate::clearUnfinished});
        return true;
    }();
    (void)watched;
}

} // namespace

KCompressApiHandle* KCompressApiHandle::instance()
{
    // Tested before the static below is reached, so a call made too early gets null without fixing
    // that answer for later calls.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    static KCompressApiHandle* handle = new KCompressApiHandle(app);
    return handle;
}

HRESULT KCompressApiHandle::compress(MemberCall& call) { return start(call, Direction::Pack); }
HRESULT KCompressApiHandle::decompress(MemberCall& call) { return start(call, Direction::Unpack); }

HRESULT KCompressApiHandle::start(MemberCall& call, Direction direction)
{
    const ComPtr<IJSONValue> options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString src = pagePath(options->getString(QStringLiteral("src_path"), {}));
    if (src.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    QString dest = options->getString(QStringLiteral("dest_path"), {});
    if (dest.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    // Filled in by isLegalPath; the task is given this judged path and not the page's own text.
    QString judged;
    if (!isLegalPath(dest, judged))
        return call.fail(ErrorCode::BadArgument, QStringLiteral("illegal path"));
    // Packing needs a folder, so a plain file as the source is refused here. Unpacking takes
    // whatever exists at this point, and uncompressZipFile turns down what is no regular file.
    const bool present = direction == Direction::Pack ? QDir(src).exists() : QFileInfo(src).exists();
    if (!present)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("File in src_path does not exists."));

    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return call.fail(ErrorCode::Failed, QStringLiteral("Promise Service is Null"));
    // The paths are captured by value, since the task may run after this call and its locals have
    // gone.
    promises->runLongTask(
        call.caller(),
        [direction, src, dest = judged](KJSVariant& value, QString& error) {
            QString why;
            const bool done =
                direction == Direction::Pack ? compressFolder(dest, src, &why) : uncompressZipFile(src, dest, &why);
            if (done) {
                value = KJSVariant::fromString(QStringLiteral("success"));
                return;
            }
            // The page hears the member's one word; the log keeps the reason.
            error = QStringLiteral("error");
            const QString line = QStringLiteral("%1 %2 to %3 failed: %4")
                                     .arg(direction == Direction::Pack ? QStringLiteral("Tools.compress")
                                                                       : QStringLiteral("Tools.decompress"),
                                          src, dest, why);
            KxLoggerLite::write(KxLoggerLite::Level::Error, QStringLiteral("dorodazjsapi"), line);
        },
        call.result());
    // Says only that the task was handed over; how it ended is told through the result passed
    // above.
    return S_OK;
}

// An empty list has three causes: the folder is missing, is empty, or cannot be read. Only the
// last sets `readable` to false. Hidden entries are not asked for, so dot files are neither listed
// nor packed.
QStringList listDirEntryPaths(const QString& dir, bool* readable)
{
    const QDir folder(dir);
    if (readable)
        *readable = true;
    if (!folder.exists())
        return {};
    const QFileInfo self(dir);
    // Read permission gives the names, but without execute permission the entries behind them
    // cannot be reached, so both are required.
    if (!self.isReadable() || !self.isExecutable()) {
        if (readable)
            *readable = false;
        return {};
    }
    QStringList paths;
    const auto entries =
        folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& entry : entries)
        paths.append(entry.absoluteFilePath());
    return paths;
}

// Everything that can be refused beforehand is checked before createArchive. From there on the
// function leaves the loops with `outcome` and `reason` set instead of returning, so that the one
// closeArchive call below is always reached.
bool compressFolder(const QString& archivePath, const QString& folder, QString* why)
{
    bool listed = true;
    // A folder with nothing to list is a failure, not an empty archive.
    if (listDirEntryPaths(folder, &listed).isEmpty())
        return failed(why, listed ? QStringLiteral("the folder holds nothing to pack")
                                  : QStringLiteral("the folder cannot be read"));
    qmr::gate::Place target;
    if (!reachLegalPath(archivePath, target))
        return failed(why, target.systemError() ? systemError(target.systemError())
                                                : QStringLiteral("the archive's place cannot be reached"));
    // Missing parent folders are not made here, unlike the destination folder when unpacking.
    if (!target.hasFolder())
        return failed(why, QStringLiteral("the folder the archive goes in does not exist"));
    if (S_ISDIR(target.kind()))
        return failed(why, QStringLiteral("a folder stands where the archive goes"));
    // Names in the archive are relative to this folder: packing /data/docs stores
    // /data/docs/a/b.txt as a/b.txt.
    const QDir base(folder);
    const QFileInfo archiveInfo(target.path());
    noteParts();
    errno = 0;
    zipkit::Handle archive = zipkit::createArchive(target.folder(), QFile::decodeName(target.name()), nullptr);
    if (!archive)
        return failed(why, QStringLiteral("the archive cannot be made: %1").arg(systemError(errno)));
    QString reason;

    bool outcome = true;
    // The tree is walked breadth first with a queue, so deep nesting does not use up the stack.
    // The first entry already carries the root's real path, so a link back to the root is
    // recognised.
    std::deque<PendingFolder> queue{{folder, {QFileInfo(folder).canonicalFilePath()}}};
    while (outcome && !queue.empty()) {
        const PendingFolder current = std::move(queue.front());
        queue.pop_front();
        bool readable = true;
        const QStringList entries = listDirEntryPaths(current.path, &readable);
        if (!readable) {
            outcome = false;
            reason = QStringLiteral("%1 cannot be read").arg(current.path);
            break;
        }
        for (const QString& path : entries) {
            // Nobody waits for the archive of a page that has gone.
            if (dorodaz::longTaskAbandoned()) {
                outcome = false;
                reason = QStringLiteral("the page has gone");
                // Leaves only the inner loop; the outer one ends because it tests `outcome`.
                break;
            }
            const QFileInfo info(path);
            // An archive already at the target is being replaced, not packed into itself. The
            // names are compared first, so that only a likely match is resolved.
            if (info.fileName() == archiveInfo.fileName() && info == archiveInfo)
                continue;
            int status = zipkit::Ok;
            if (info.isFile()) {
                // Held in this scope until addFile has returned, because the kit opens the file by
                // the name this object gives. A source that cannot be opened counts as an IoError
                // and ends the packing.
                const qmr::gate::Opened source(qmr::gate::openToRead(path));
                status = !source.isValid()
                             ? int(zipkit::IoError)
                             : zipkit::addFile(archive, base.relativeFilePath(info.absoluteFilePath()), source.name());
            } else if (info.isDir()) {
                const QString real = info.canonicalFilePath();
                // With /a as the root and /a/b/up linking to /a, the ancestors of /a/b are /a and
                // /a/b; the link resolves to /a, is found there and is skipped, where following it
                // would never end. A link to a folder outside this chain is followed.
                if (current.realAncestors.contains(real))
                    continue;
                queue.push_back({path, current.realAncestors + QStringList{real}});
                // The folder gets an entry of its own, so one with no contents still appears in
                // the archive.
                status = zipkit::addFolder(archive, base.relativeFilePath(path));
            }
            if (status != zipkit::Ok) {
                if (status == zipkit::IoError)
                    logUnwritten(QStringLiteral("Tools.compress"), target.path(), errno);
                outcome = false;
                reason = QStringLiteral("%1 could not be packed (status %2)").arg(path, QString::number(status));
                break;
            }
        }
    }
    errno = 0;
    // Runs after success and failure alike, and tells the kit which it was. An earlier failure
    // keeps its own reason; the closing status matters only when all entries were packed, since
    // the last writes can still fail.
    const int closed = zipkit::closeArchive(archive, outcome);
    if (!outcome)
        return failed(why, reason);
    if (closed != zipkit::Ok)
        return failed(why, QStringLiteral("%1 could not be written: %2").arg(target.path(), systemError(errno)));
    return true;
}

bool uncompressZipFile(const QString& archivePath, const QString& folder, QString* why)
{
    // A pipe or a device as the archive would never end; only a regular file is read.
    errno = 0;
    // Declared before `archive`, so it is destroyed after it: the kit opened the file by this
    // object's name, which must outlast the reading.
    const qmr::gate::Opened source(qmr::gate::openToRead(archivePath));
    if (!source.isValid())
        return failed(why, errno ? systemError(errno) : QStringLiteral("the archive is no regular file"));
    const ReadArchive archive(zipkit::openArchive(source.name(), nullptr));
    zipkit::ItemRecord item;
    // Index -1 asks for the record of the archive as a whole, whose `index` field is then used as
    // the number of items.
    if (!archive || zipkit::getItem(archive.get(), -1, &item) != zipkit::Ok)
        return failed(why, QStringLiteral("the file is no ZIP archive"));
    const int count = item.index;
    // The kit's limit on the folder's length holds for the name and the place it stands for.
    const auto tooLong = [](const QString& path) { return path.size() + 2 > zipkit::kMaxPath; };
    // The longest path accepted is kMaxPath - 2 characters: its size plus 2 equals the limit, and
    // one character more exceeds it.
    const QString longFolder =
        QStringLiteral("the folder's path is longer than %1 characters").arg(zipkit::kMaxPath - 2);
    qmr::gate::Place base;
    if (tooLong(folder))
        return failed(why, longFolder);
    if (count == 0) // judged, but nothing to write, not even the folder
        return reachLegalPath(folder, base) || failed(why, QStringLiteral("the folder cannot be reached"));
    // Found once, for the folder and for every item.
    const ForbiddenPlaces forbidden;
    noteParts();
    if (!reachLegalFolder(folder, base, forbidden))
        return failed(why, base.systemError() ? systemError(base.systemError())
                                              : QStringLiteral("the folder cannot be reached or made there"));
    // Measured again because resolving links can make the real path longer than the one the page
    // gave.
    if (tooLong(base.path()))
        return failed(why, longFolder);
    if (zipkit::setBaseDir(archive.get(), base.folder()) != zipkit::Ok)
        return failed(why, QStringLiteral("the folder cannot be written in"));
    // The kit writes through the folder held here and through no link below it, so an item lands
    // where the folder's real place and its name say.
    for (int i = 0; i < count; ++i) {
        // Items already extracted stay in the folder when the loop stops here or at a later
        // failure; nothing is rolled back.
        if (dorodaz::longTaskAbandoned())
            return failed(why, QStringLiteral("the page has gone"));
        if (zipkit::getItem(archive.get(), i, &item) != zipkit::Ok)
            return failed(why, QStringLiteral("item %1 of the archive cannot be read").arg(i));
        const QString name = win32::toQString(item.name);
        // Judged for each item before anything of it is written, because a permitted folder may
        // have a forbidden place below it that only the item's name leads to.
        if (forbidden.holds(base.path() + QLatin1Char('/') + name))
            return failed(why, QStringLiteral("%1 would go to a forbidden place").arg(name));
        // Cleared for each item, so that the message below cannot carry an error left by an
        // earlier one.
        errno = 0;
        if (const int status = zipkit::extractItem(archive.get(), i, name); status != zipkit::Ok)
            return failed(
                why, status == zipkit::IoError
                         ? QStringLiteral("%1/%2 could not be written: %3").arg(base.path(), name, systemError(errno))
                         : QStringLiteral("%1 could not be extracted (status %2): %3")
                               .arg(name, QString::number(status), systemError(errno)));
    }
    return true;
}
