/*
 * Keeps a note on disk about a file still being written, so that a later run can delete what a
 * process that ended early left behind. noteUnfinished writes the note and clearUnfinished works
 * out the same note name again to remove it, so both have to run in the same process with the same
 * folder and name. removeUnfinished goes through the notes of processes that are gone and deletes
 * the files they name.
 */
#include "qmr/unfinished.h"

#include "dorodaz/logger.h"
#include "dorodaz/profile.h"
#include "qmr/pathgate.h"

#include <QCryptographicHash>
#include <QFile>

#include <cerrno>
#include <csignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmr::gate {

namespace {

constexpr qint64 kMostNote = qint64(64) * 1024;

QByteArray notesFolder()
{
    const QString folder = dorodaz::KProfile::filePath(QStringLiteral("unfinished"));
    return folder.isEmpty() ? QByteArray() : QFile::encodeName(folder);
}

// A note is named by the process that wrote it and by what it notes, so that clearing it needs
// nothing but the folder and the name again.
QByteArray noteName(pid_t pid, const struct stat& folder, const QByteArray& name)
{
    const QByteArray key =
        QByteArray::number(quint64(folder.st_dev)) + ':' + QByteArray::number(quint64(folder.st_ino)) + ':' + name;
    return QByteArray::number(pid) + '-' + QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(40);
}

// Asks the kernel for the path of an open folder; a result that fills the buffer may be cut and
// counts as none.
QByteArray heldPath(int folder)
{
    QByteArray path(PATH_MAX, Qt::Uninitialized);
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(folder);
    const ssize_t n = ::readlink(self.constData(), path.data(), size_t(path.size()));
    if (n <= 0 || n >= path.size())
        return {};
    path.truncate(int(n));
    return path;
}

// Signal 0 only tests. An error other than ESRCH, such as EPERM for another user's process, still
// means that the process exists.
bool running(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

QByteArray readNote(int notes, const char* entry)
{
    const int fd = ::openat(notes, entry, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    struct stat st
    {
    };
    QByteArray bytes;
    // A larger note, or one that is no regular file, reads as empty, and removeNoted refuses that
    // for having too few lines.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kMostNote) {
        bytes.resize(int(st.st_size));
        const ssize_t n = ::read(fd, bytes.data(), size_t(bytes.size()));
        bytes.truncate(n < 0 ? 0 : int(n));
    }
    ::close(fd);
    return bytes;
}

// Removes the file a note names when it is still the one the host made there.
bool removeNoted(const QByteArray& note)
{
    // The folder's path in hexadecimal, its device and inode, and the file's name in hexadecimal,
    // a line each.
    const QList<QByteArray> lines = note.split('\n');
    if (lines.size() < 3)
        return false;
    const QList<QByteArray> identity = lines.at(1).split(' ');
    const QByteArray name = QByteArray::fromHex(lines.at(2));
    if (identity.size() != 2 || name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return false;
    Place folder;
    struct stat held
    {
    }, file{};
    // The path may lead to another folder by now, so device and inode have to match those noted
    // before anything is deleted.
    if (!reachFolder(QFile::decodeName(QByteArray::fromHex(lines.at(0))), folder) ||
        ::fstat(folder.folder(), &held) != 0 || QByteArray::number(quint64(held.st_dev)) != identity.at(0) ||
        QByteArray::number(quint64(held.st_ino)) != identity.at(1))
        return false;
    if (::fstatat(folder.folder(), name.constData(), &file, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(file.st_mode) ||
        file.st_uid != ::geteuid())
        return false;
    return ::unlinkat(folder.folder(), name.constData(), 0) == 0;
}

} // namespace

bool noteUnfinished(int folder, const QByteArray& name)
{
    const QByteArray notes = notesFolder();
    // Without a folder for notes there is nothing to keep, which does not count as a failure.
    if (notes.isEmpty())
        return true;
    struct stat st
    {
    };
    const QByteArray path = heldPath(folder);
    if (path.isEmpty() || ::fstat(folder, &st) != 0)
        return false;
    if (::mkdir(notes.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    const QByteArray note = path.toHex() + '\n' + QByteArray::number(quint64(st.st_dev)) + ' ' +
                            QByteArray::number(quint64(st.st_ino)) + '\n' + name.toHex() + '\n';
    // Noting the same file again in this process gives the same name and overwrites the earlier
    // note.
    const QByteArray at = notes + '/' + noteName(::getpid(), st, name);
    const int fd = ::open(at.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, note);
    ::close(fd);
    if (!written)
        ::unlink(at.constData());
    return written;
}

void clearUnfinished(int folder, const QByteArray& name)
{
    // Kept and put back, so that clearing a note does not hide the error of the work before it.
    const int error = errno;
    const QByteArray notes = notesFolder();
    struct stat st
    {
    };
    if (!notes.isEmpty() && ::fstat(folder, &st) == 0)
        ::unlink((notes + '/' + noteName(::getpid(), st, name)).constData());
    errno = error;
}

int removeUnfinished()
{
    const QByteArray notes = notesFolder();
    const int fd = notes.isEmpty() ? -1 : ::open(notes.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    DIR* folder = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!folder) {
        if (fd >= 0)
            ::close(fd);
        return 0;
    }
    int removed = 0;
    // Notes are deleted after the listing, so that readdir is not disturbed.
    QByteArrayList ended;
    while (const dirent* entry = ::readdir(folder)) {
        const QByteArray note(entry->d_name);
        bool numbered = false;
        // "1234-ab" gives 1234. A name without a leading number belongs to no running process and
        // is handled as ended; a number since reused by another process keeps its note for now.
        const pid_t pid = pid_t(note.left(note.indexOf('-')).toLong(&numbered));
        // A note of this host, or of one still running, is left for it.
        if (note.startsWith('.') || (numbered && (pid == ::getpid() || running(pid))))
            continue;
        if (removeNoted(readNote(fd, entry->d_name)))
            ++removed;
        // The note goes even when its file could not be removed, so it is not tried again.
        ended << note;
    }
    for (const QByteArray& note : ended)
        ::unlinkat(fd, note.constData(), 0);
    ::closedir(folder);
    if (removed)
        KxLoggerLite::write(
            KxLoggerLite::Level::Info, QStringLiteral("files"),
            QStringLiteral("removed %1 unfinished file(s) that a host which ended early left").arg(removed));
    return removed;
}

} // namespace qmr::gate
