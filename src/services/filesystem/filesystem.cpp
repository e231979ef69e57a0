#include "services/filesystem/filesystem.h"

#include "corvel/access.h"
#include "qmr/dirs.h"
#include "qmr/runtime.h"
#include "safelaunch/launchgate.h"
#include "services/filesystem/file.h"
#include "services/pathchecks.h"
#include "win32/kernel.h"
#include "win32/text.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void KJsApiFileSystem::registerMethods(const CallerContext*, MemberList& list)
{
    using FS = KJsApiFileSystem;
    constexpr MemberFlags plain{0};
    MemberRegistrar<FS>(list)
        .method<&FS::File>(u"File", {param::object})
        .method<&FS::exists>(u"exists", {param::text})
        .method<&FS::copy>(u"copy", {param::object})
        .method<&FS::officeData>(u"officeData")
        .method<&FS::officeHome>(u"officeHome")
        .method<&FS::tempPath>(u"tempPath")
        .method<&FS::desktopPath>(u"desktopPath")
        .method<&FS::homePath>(u"homePath")
        .method<&FS::documentsPath>(u"documentsPath")
        .method<&FS::openLocalLocation>(u"openLocalLocation", {param::object})
        .method<&FS::getDllWorkPath>(u"getDllWorkPath", {param::text})
        .method<&FS::downloadPath>(u"downloadPath")
        .method<&FS::pick<Picker::SelectLocalFolder>>(u"selectLocalFolder", {param::object})
        .method<&FS::selectFolderx>(u"selectFolderx", {param::object})
        .method<&FS::mkpath>(u"mkpath", {param::text})
        .method<&FS::remove>(u"remove", {param::text})
        .method<&FS::open>(u"open", {param::text}, MemberFlags{0x80})
        .method<&FS::getFileStatus>(u"getFileStatus", {param::text}, plain)
        .method<&FS::pick<Picker::WritableSaveFileName>>(u"getWritableSaveFileName", {param::object}, plain)
        .method<&FS::pick<Picker::ExistingDirectory>>(u"getExistingDirectory", {param::object}, plain)
        .method<&FS::pick<Picker::OpenFileNames>>(u"getOpenFileNames", {param::object}, plain)
        .method<&FS::pick<Picker::OpenFileName>>(u"getOpenFileName", {param::object}, plain)
        .method<&FS::showSelectFilePanel>(u"showSelectFilePanel", {param::object}, plain)
        .method<&FS::getFileMd5>(u"getFileMd5", {param::text})
        .method<&FS::startAccess>(u"startAccess", {param::object})
        .method<&FS::isDir>(u"isDir", {param::text})
        .method<&FS::isDirWritable>(u"isDirWritable", {param::text});
}

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

HRESULT wrongParameters(MemberCall& call)
{
    return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
}

// A write that the system could not make answers as a failed write, never as a bad path, and the
// log says why.
HRESULT unwritten(MemberCall& call, const QString& member, const QString& path, int error)
{
    logUnwritten(member, path, error);
    return call.succeed(false);
}

bool sameFile(const QString& a, const QString& b)
{
    std::error_code error;
    return std::filesystem::equivalent(QFile::encodeName(a).toStdString(), QFile::encodeName(b).toStdString(), error);
}

// What is at `path`, a link at its end followed: st_mode, 0 for nothing. An absolute path is
// walked one folder at a time, so that one longer than the system takes in a single call (as
// mkpath and copy make) is answered as well.
unsigned kindAt(const QString& path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        return st.st_mode;
    qmr::gate::Place place;
    if (errno != ENAMETOOLONG || !qmr::gate::reach(path, place) || !place.hasFolder())
        return 0;
    if (place.name().isEmpty())
        return ::fstat(place.folder(), &st) == 0 ? st.st_mode : 0;
    return ::fstatat(place.folder(), place.name().constData(), &st, 0) == 0 ? st.st_mode : 0;
}

} // namespace

QString fileMd5(const QString& path, QString& error)
{
    if (path.isEmpty()) {
        error = QStringLiteral("Path is empty.");
        return {};
    }
    if (!QFile::exists(path)) {
        error = QStringLiteral("%1 is not existed").arg(path);
        return {};
    }
    // A device or a pipe never ends; only regular files are read.
    const qmr::gate::Opened source(qmr::gate::openToRead(path));
    QFile file;
    if (!source.isValid() || !file.open(source.fd(), QIODevice::ReadOnly)) {
        error = QStringLiteral("%1 can't been opened").arg(path);
        return {};
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    constexpr qint64 kBlock = 1 << 20;
    QByteArray block(kBlock, Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(block.data(), kBlock);
        if (n < 0) {
            error = QStringLiteral("%1 can't been opened").arg(path);
            return {};
        }
        if (n == 0)
            break;
        // Nobody waits for the digest of a page that has gone.
        if (dorodaz::longTaskAbandoned()) {
            error = QStringLiteral("abandoned");
            return {};
        }
        hash.addData(block.constData(), int(n));
    }
    return QString::fromLatin1(hash.result().toHex());
}

HRESULT KJsApiFileSystem::File(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return wrongParameters(call);
    const QString path = pagePath(options->getString(QStringLiteral("path"), QString()));
    if (path.isEmpty())
        return call.fail(ErrorCode::Failed, QStringLiteral("Path is empty."));
    if (holdsNul(path) || !QFileInfo(path).isFile())
        return call.fail(ErrorCode::Failed, QStringLiteral("Path is illegal."));
    KJSVariant file;
    bindNewObject(new KJsApiFile, CreationMode::Child, &file, &call.arg(0));
    return call.succeed(file);
}

HRESULT KJsApiFileSystem::exists(MemberCall& call)
{
    const QString path = pagePath(call.text(0));
    return call.succeed(!holdsNul(path) && kindAt(path) != 0);
}

HRESULT KJsApiFileSystem::copy(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return wrongParameters(call);
    const QString path = pagePath(options->getString(QStringLiteral("path"), QString()));
    const QString newPath = options->getString(QStringLiteral("newPath"), QString());
    const bool overwrite = options->getBool(QStringLiteral("overwrite"), false);
    if (path.isEmpty())
        return call.fail(ErrorCode::Failed, QStringLiteral("Path is empty."));
    if (!QFileInfo(path).isFile() || !qmr::dirs::isFileFormatSafe(path))
        return call.fail(ErrorCode::Failed, QStringLiteral("Path is illegal."));
    qmr::gate::Place target;
    if (!reachLegalPath(newPath, target))
        return target.systemError() ? unwritten(call, QStringLiteral("FileSystem.copy"), newPath, target.systemError())
                                    : call.fail(ErrorCode::Failed, QStringLiteral("New path is illegal."));
    const qmr::gate::Opened source(qmr::gate::openToRead(path));
    if (!source.isValid())
        return unwritten(call, QStringLiteral("FileSystem.copy"), path, errno);
    struct stat info;
    const unsigned mode = ::fstat(source.fd(), &info) == 0 ? info.st_mode & 0777 : 0644;
    const unsigned existing = target.kind();
    if (existing) {
        // Onto itself, by whatever spelling or link, a copy would only destroy the file.
        if (sameFile(path, target.path()) || !overwrite)
            return call.succeed(false);
        if (S_ISDIR(existing))
            return call.fail(ErrorCode::Failed, QStringLiteral("override existing file failed"));
    }
    // Written beside the target, keeping the source's permissions as a file copy does, and given
    // its name only once whole: nobody sees a part under the name, and a host killed meanwhile
    // leaves only the noted file beside it, which its next start removes. A link there is replaced.
    qmr::gate::NewFile out(target, mode, true);
    if (!out.isValid() || !qmr::gate::copyAll(source.fd(), out.fd()) || ::fdatasync(out.fd()) != 0)
        return unwritten(call, QStringLiteral("FileSystem.copy"), target.path(), errno);
    if (out.putInPlace(existing != 0))
        return call.succeed(true);
    // Taken by another meanwhile, where nothing was to be overwritten.
    if (!existing && errno == EEXIST)
        return call.succeed(false);
    if (!existing)
        return unwritten(call, QStringLiteral("FileSystem.copy"), target.path(), errno);
    return call.fail(ErrorCode::Failed, QStringLiteral("override existing file failed"));
}

HRESULT KJsApiFileSystem::officeData(MemberCall& call) { return call.succeed(qmr::dirs::officeData(false)); }
HRESULT KJsApiFileSystem::officeHome(MemberCall& call) { return call.succeed(qmr::dirs::officeHome()); }
HRESULT KJsApiFileSystem::tempPath(MemberCall& call) { return call.succeed(native(QDir::tempPath())); }
HRESULT KJsApiFileSystem::homePath(MemberCall& call) { return call.succeed(native(QDir::homePath())); }

HRESULT KJsApiFileSystem::desktopPath(MemberCall& call)
{
    // Unlike the other folders, as Qt gives it.
    return call.succeed(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation));
}

HRESULT KJsApiFileSystem::documentsPath(MemberCall& call)
{
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation);
    return call.succeed(folders.isEmpty() ? QString() : native(folders.front()));
}

HRESULT KJsApiFileSystem::downloadPath(MemberCall& call)
{
    return call.succeed(native(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
}

HRESULT KJsApiFileSystem::openLocalLocation(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return wrongParameters(call);
    QString folder = pagePath(options->getString(QStringLiteral("path"), QString()));
    const QString fileName = pagePath(options->getString(QStringLiteral("fileName"), QString()));
    if (folder.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    QString error;
    if (!checkDirPath(folder, error))
        return call.fail(ErrorCode::Failed, QStringLiteral("dirPath is invalid"));
    bool shown = false;
    if (fileName.isEmpty()) {
        shown = qmr::deruz::exploreTo(folder, false);
    } else {
        const bool separated = folder.endsWith(QLatin1Char('/'));
        const QString target = native(folder + (separated ? QString() : QStringLiteral("/")) + fileName);
        if (!QFile::exists(target))
            return call.fail(ErrorCode::Failed, QStringLiteral("file %1 is not exists").arg(target));
        shown = qmr::deruz::exploreTo(target, true);
    }
    if (!shown)
        return call.fail(ErrorCode::Failed, QStringLiteral("open failed"));
    return call.succeed();
}

HRESULT KJsApiFileSystem::getDllWorkPath(MemberCall& call)
{
    const QString name = call.text(0);
    if (name.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    if (holdsNul(name))
        return call.succeed(QString());
    const QString fileName = qmr::getLibFileName(name);
    HMODULE module = GetModuleHandleW(reinterpret_cast<LPCWSTR>(fileName.utf16()));
    if (!module)
        return call.succeed(QString());
    WCHAR buffer[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(module, buffer, MAX_PATH);
    if (n == 0)
        return call.succeed(QString());
    const QString file = win32::toQString(buffer, n);
    return call.succeed(native(QFileInfo(file).absoluteDir().absolutePath()));
}

HRESULT KJsApiFileSystem::mkpath(MemberCall& call)
{
    const QString path = call.text(0);
    if (path.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Path is empty."));
    qmr::gate::Place target;
    if (!reachLegalPath(path, target))
        return target.systemError() ? unwritten(call, QStringLiteral("FileSystem.mkpath"), path, target.systemError())
                                    : call.fail(ErrorCode::Failed, QStringLiteral("New path is illegal."));
    if (target.kind())
        return call.fail(ErrorCode::Failed, QStringLiteral("the directory already exist"));
    if (!target.makeFolders())
        return unwritten(call, QStringLiteral("FileSystem.mkpath"), path, errno);
    return call.succeed(true);
}

HRESULT KJsApiFileSystem::remove(MemberCall& call)
{
    const QString path = call.text(0);
    if (path.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Path is empty."));
    qmr::gate::Place target;
    QString normalized;
    // A folder that holds a forbidden location would take it along.
    const ForbiddenPlaces forbidden;
    const bool legal = reachLegalPath(path, target, &normalized, forbidden);
    if (!legal && target.systemError())
        return unwritten(call, QStringLiteral("FileSystem.remove"), path, target.systemError());
    if (!legal || forbidden.liesWithin(target.path()))
        return call.fail(ErrorCode::Failed, QStringLiteral("New path is illegal."));
    QString message;
    if (!checkDirPath(normalized, message))
        return call.fail(ErrorCode::BadArgument, message);
    // A link goes alone; what it points to stays.
    return call.succeed(target.removeAll());
}

HRESULT KJsApiFileSystem::open(MemberCall& call)
{
    const QString path = native(pagePath(call.text(0)));
    if (path.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Path is empty."));
    const QFileInfo info(path);
    if (!info.exists())
        return call.fail(ErrorCode::Failed, QStringLiteral("%1 is not existed").arg(path));
    if (!info.isFile())
        return call.fail(ErrorCode::Failed, QStringLiteral("%1 is not file").arg(path));
    if (!safelaunch::safeShellOpen(reinterpret_cast<const WCHAR*>(path.utf16())))
        return call.fail(ErrorCode::Failed, QStringLiteral("Failed to open file : %1 ").arg(path));
    return call.succeed();
}

HRESULT KJsApiFileSystem::getFileStatus(MemberCall& call)
{
    const QString path = pagePath(call.text(0));
    // One look at the name, and the file opened through it: only a regular file, never blocking,
    // and nothing swapped in afterwards is opened.
    HANDLE file = CreateFileW(reinterpret_cast<LPCWSTR>(path.utf16()), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool inUse = file == INVALID_HANDLE_VALUE;
    if (!inUse)
        CloseHandle(file);
    else if (const DWORD why = GetLastError(); why == ERROR_FILE_NOT_FOUND || why == ERROR_PATH_NOT_FOUND ||
                                               (why == ERROR_INVALID_NAME && !QFile::exists(path)))
        return call.fail(ErrorCode::BadArgument, QStringLiteral("%1 is not existed").arg(path));
    return call.succeed(inUse);
}

HRESULT KJsApiFileSystem::getFileMd5(MemberCall& call)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return call.fail(ErrorCode::Failed, QStringLiteral("Promise Service is Null"));
    const QString path = pagePath(call.text(0));
    promises->runLongTask(
        call.caller(),
        [path](KJSVariant& value, QString& error) {
            const QString digest = fileMd5(path, error);
            if (error.isEmpty())
                value = KJSVariant::fromString(digest);
        },
        call.result());
    return S_OK;
}

HRESULT KJsApiFileSystem::startAccess(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return wrongParameters(call);
    AccessManager* manager = GetAccessManager();
    if (!manager)
        return call.succeed(false);
    const QString path = pagePath(options->getString(QStringLiteral("path"), QString()));
    if (holdsNul(path))
        return call.succeed(false);
    return call.succeed(manager->requestAccess(reinterpret_cast<const char16_t*>(path.utf16()),
                                               options->getBool(QStringLiteral("requestIfNoPermission"), true),
                                               options->getInt(QStringLiteral("accessType"), 2),
                                               options->getBool(QStringLiteral("showRequestFailedTip"), true)));
}

HRESULT KJsApiFileSystem::isDir(MemberCall& call)
{
    const QString path = pagePath(call.text(0));
    return call.succeed(!holdsNul(path) && S_ISDIR(kindAt(path)));
}

HRESULT KJsApiFileSystem::isDirWritable(MemberCall& call)
{
    const QString path = pagePath(call.text(0));
    // Judged where the folder really is, as a write into it would reach it.
    qmr::gate::Place folder;
    const QString place = qmr::gate::reachFolder(path, folder) ? folder.path() : qmr::gate::reachedPath(path);
    const qmr::dirs::ForbiddenPlaces forbidden;
    if (forbidden.holds(path) || forbidden.holds(place) || isInPluginPoolDir(path) || isInPluginPoolDir(place))
        return call.succeed(KJSVariant::fromUnknown(nullptr));
    const QFileInfo info(path);
    return call.succeed(info.isDir() && info.isWritable());
}
