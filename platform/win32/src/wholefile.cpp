#include "win32/wholefile.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

WholeFile::WholeFile(int folder, const QByteArray& name, unsigned mode, const WholeFileNotes* notes)
    : m_mode(mode), m_name(name)
{
    if (folder < 0 || m_name.isEmpty() || m_name.contains('/')) {
        errno = ENOENT;
        return;
    }
    struct stat st;
    if (::fstatat(folder, m_name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
        errno = EISDIR;
        return;
    }
    const int held = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return;
    const QByteArray temporary =
        '.' + m_name.left(200) + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
    // Noted before it exists, so that no moment is left in which a killed host leaves it unknown.
    if (notes)
        notes->made(held, temporary);
    const int fd = ::openat(held, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        const int error = errno;
        if (notes)
            notes->gone(held, temporary);
        ::close(held);
        errno = error;
        return;
    }
    m_folder = held;
    m_fd = fd;
    m_notes = notes;
    m_temporary = temporary;
}

WholeFile::WholeFile(WholeFile&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)), m_fd(std::exchange(other.m_fd, -1)), m_mode(other.m_mode),
      m_notes(std::exchange(other.m_notes, nullptr)), m_name(std::move(other.m_name)),
      m_temporary(std::move(other.m_temporary))
{}

WholeFile& WholeFile::operator=(WholeFile&& other) noexcept
{
    if (this != &other) {
        discard();
        m_folder = std::exchange(other.m_folder, -1);
        m_fd = std::exchange(other.m_fd, -1);
        m_mode = other.m_mode;
        m_notes = std::exchange(other.m_notes, nullptr);
        m_name = std::move(other.m_name);
        m_temporary = std::move(other.m_temporary);
    }
    return *this;
}

WholeFile::~WholeFile() { discard(); }

void WholeFile::discard()
{
    const int error = errno;
    if (m_fd >= 0) {
        ::close(std::exchange(m_fd, -1));
        ::unlinkat(m_folder, m_temporary.constData(), 0);
    }
    forget();
    if (m_folder >= 0)
        ::close(std::exchange(m_folder, -1));
    errno = error;
}

void WholeFile::forget()
{
    if (m_notes && m_folder >= 0)
        std::exchange(m_notes, nullptr)->gone(m_folder, m_temporary);
}

namespace {

// Renames `from` to `to` in `folder` only where nothing is at `to`; where the file system cannot
// say so in one step, a second link is made and the first removed.
bool renameIfFree(int folder, const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return false;
    ::unlinkat(folder, from.constData(), 0);
    return true;
}

} // namespace

bool WholeFile::putInPlace(bool replace)
{
    if (m_fd < 0)
        return false;
    // Synced before it takes the name: a disk that fills while the file is written says so here,
    // not after the earlier file is gone. The mode is the one asked for, whatever the process's
    // mask made of it.
    const bool synced = ::fdatasync(m_fd) == 0 && ::fchmod(m_fd, m_mode) == 0;
    const int error = errno;
    const bool closed = ::close(std::exchange(m_fd, -1)) == 0;
    if (!synced)
        errno = error;
    const bool ok = synced && closed;
    if (ok && (replace ? ::renameat(m_folder, m_temporary.constData(), m_folder, m_name.constData()) == 0
                       : renameIfFree(m_folder, m_temporary, m_name))) {
        forget();
        ::close(std::exchange(m_folder, -1));
        return true;
    }
    const int why = errno;
    ::unlinkat(m_folder, m_temporary.constData(), 0);
    forget();
    ::close(std::exchange(m_folder, -1));
    errno = why;
    return false;
}

bool writeAll(int fd, const char* data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

bool writeWholeAt(int folder, const QByteArray& name, const QByteArray& contents, unsigned mode)
{
    WholeFile file(folder, name, mode);
    return file.isValid() && writeAll(file.fd(), contents) && file.putInPlace();
}

WholeFile wholeFileFor(const QString& path, unsigned mode)
{
    const QByteArray encoded = QFile::encodeName(path);
    const int slash = encoded.lastIndexOf('/');
    if (encoded.isEmpty() || slash == encoded.size() - 1) {
        errno = ENOENT;
        return WholeFile();
    }
    const QByteArray folderName = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : encoded.left(slash);
    const int folder = ::open(folderName.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return WholeFile();
    WholeFile file(folder, encoded.mid(slash + 1), mode);
    const int error = errno;
    ::close(folder);
    errno = error;
    return file;
}

bool writeWholeFile(const QString& path, const QByteArray& contents, unsigned mode)
{
    WholeFile file = wholeFileFor(path, mode);
    return file.isValid() && writeAll(file.fd(), contents) && file.putInPlace();
}

} // namespace win32
