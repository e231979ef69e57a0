/*
 * Turns a path into a held folder descriptor and a last name, so that later work cannot be led
 * elsewhere by a link or a rename higher up. The walk starts at the root and takes one step at a
 * time, reading links itself and collecting the folders that do not exist yet. A Place carries the
 * result, and its methods act through calls relative to its descriptor. makeParents creates the
 * missing folders and moves the descriptor down to the last of them. Files opened here are handed
 * out only after fstat has shown a regular file.
 */
#include "qmr/pathgate.h"

#include "qmr/unfinished.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <deque>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qmr::gate {

namespace {

// The kernel gives up after this many links in one walk.
constexpr int kMaxLinks = 40;

// Closes its descriptor at the end of the scope, so early returns need no cleanup. Swapping the fd
// of two of them leaves the older descriptor to the temporary, which closes it.
struct Descriptor
{
    int fd = -1;
    explicit Descriptor(int d = -1) : fd(d) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    int release() { return std::exchange(fd, -1); }
};

QByteArray encoded(QString path)
{
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QFile::encodeName(path);
}

// The steps of a path, without empty ones and ".", appended in front of `steps`.
void prepend(std::deque<QByteArray>& steps, const QByteArray& path)
{
    const QList<QByteArray> parts = path.split('/');
    // Taken from the back because each push goes to the front: "a/./b" pushes b, then a, and
    // leaves a, b ahead of the steps still waiting. A ".." stays in for the walk to resolve.
    for (auto it = parts.crbegin(); it != parts.crend(); ++it) {
        if (!it->isEmpty() && *it != ".")
            steps.push_front(*it);
    }
}

// "/a/b" gives "/a"; "/a" has its only slash at 0 and gives "/", as "/" itself does.
QByteArray parentOf(const QByteArray& real)
{
    const int slash = real.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : real.left(slash);
}

// The descriptor when it was opened on a regular file, made blocking again for the reads and
// writes that follow; -1, closed, for anything else.
int regularFileOnly(int opened)
{
    Descriptor fd(opened);
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    ::fcntl(fd.fd, F_SETFL, ::fcntl(fd.fd, F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

QByteArray joined(const QByteArray& folder, const QByteArray& name)
{
    // The root already ends in a slash: "/" and "a" give "/a", not "//a".
    return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// Opens the folder `name` in `folder`, never through a link.
int openFolder(int folder, const char* name)
{
    Descriptor fd(::openat(folder, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (fd.fd < 0 || ::fstat(fd.fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return -1;
    return fd.release();
}

// The whole st_mode of what stands at the name, a link reported as a link. An empty name asks
// about the folder itself, and 0 means that nothing is there or that it could not be looked at.
unsigned kindAt(int folder, const QByteArray& name)
{
    struct stat st;
    if (name.isEmpty())
        return ::fstat(folder, &st) == 0 ? st.st_mode : 0;
    return ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? st.st_mode : 0;
}

// Empties the folder depth first, then removes it. A failure does not stop the rest: as much as
// possible goes, and the result is false when something stayed.
bool removeTreeAt(int folder, const QByteArray& name, int depth = 0)
{
    // Each level keeps a stream and a stack frame until its children are done, so the depth is
    // bounded.
    if (depth > 4096)
        return false;
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // On success the stream owns fd and closedir closes it; fd stays usable for the calls below
    // until then.
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    // The names are gathered before anything is deleted, because removing entries during readdir
    // can disturb the listing.
    QByteArrayList names;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray child(entry->d_name);
        if (child != "." && child != "..")
            names << child;
    }
    for (const QByteArray& child : names) {
        // The call stands left of "&& ok" so that it still runs after an earlier child has failed.
        if (S_ISDIR(kindAt(fd, child)))
            ok = removeTreeAt(fd, child, depth + 1) && ok;
        else
            ok = ::unlinkat(fd, child.constData(), 0) == 0 && ok;
    }
    ::closedir(dir);
    return ::unlinkat(folder, name.constData(), AT_REMOVEDIR) == 0 && ok;
}

// Failures that say nothing of the path: the process or the system ran out of something.
bool isSystemFailure(int error)
{
    switch (error) {
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case ENOBUFS:
    case EIO:
    case EINTR:
    case EAGAIN:
        return true;
    default:
        return false;
    }
}

} // namespace

bool walk(const QString& path, Place& place, bool throughLast);

Place::Place(Place&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)), m_systemError(other.m_systemError), m_real(std::move(other.m_real)),
      m_missing(std::move(other.m_missing)), m_name(std::move(other.m_name))
{}

Place& Place::operator=(Place&& other) noexcept
{
    // Moving a place onto itself would otherwise close the descriptor it is about to keep.
    if (this != &other) {
        if (m_folder >= 0)
            ::close(m_folder);
        m_folder = std::exchange(other.m_folder, -1);
        m_systemError = other.m_systemError;
        m_real = std::move(other.m_real);
        m_missing = std::move(other.m_missing);
        m_name = std::move(other.m_name);
    }
    return *this;
}

Place::~Place()
{
    if (m_folder >= 0)
        ::close(m_folder);
}

Place Place::within(int folder, const QString& path, const QByteArray& name)
{
    Place place;
    // The name has to be one plain step, or the place could lie outside the folder; otherwise an
    // empty place is returned.
    if (name.isEmpty() || name.contains('/') || name == "." || name == "..")
        return place;
    // A duplicate, so the caller keeps its own descriptor and the place closes only this one. The
    // path is taken as given and not compared with the folder.
    place.m_folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    place.m_real = path;
    place.m_name = name;
    return place;
}

// With head "/a", missing folders b and c and the name d, this gives "/a/b/c/d".
QString Place::below(QByteArray head) const
{
    for (const QByteArray& step : m_missing)
        head = joined(head, step);
    if (!m_name.isEmpty())
        head = joined(head, m_name);
    return QFile::decodeName(head);
}

QString Place::path() const { return below(QFile::encodeName(m_real)); }

unsigned Place::kind() const { return isValid() && hasFolder() ? kindAt(m_folder, m_name) : 0; }

// True also when no link stands there, even when nothing does. The link itself is removed, never
// what it points to.
bool Place::dropLink() const
{
    if (!S_ISLNK(kind()))
        return true;
    return ::unlinkat(m_folder, m_name.constData(), 0) == 0;
}

// The parents come first because makeParents replaces m_folder, which mkdirat then uses. A last
// folder that already exists gives false.
bool Place::makeFolders() { return makeParents() && ::mkdirat(m_folder, m_name.constData(), 0777) == 0; }

bool Place::makeParents()
{
    if (!isValid() || m_name.isEmpty())
        return false;
    QByteArray real = QFile::encodeName(m_real);
    while (!m_missing.isEmpty()) {
        const QByteArray step = m_missing.takeFirst();
        // EEXIST is accepted since another process may have made the folder after the walk;
        // openFolder then refuses a link or a file standing there.
        if (::mkdirat(m_folder, step.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        const int next = openFolder(m_folder, step.constData());
        if (next < 0)
            return false;
        ::close(std::exchange(m_folder, next));
        // The real path advances with the descriptor: from "/a" with b and c missing, the first
        // round leaves "/a/b" held and only c missing.
        real = joined(real, step);
        m_real = QFile::decodeName(real);
    }
    return true;
}

int Place::openForRead() const
{
    if (!isValid() || !hasFolder() || m_name.isEmpty())
        return -1;
    // Refused without a call to the system, so errno is set here to what stands there.
    if (const unsigned existing = kind(); !S_ISREG(existing)) {
        errno = !existing ? ENOENT : S_ISDIR(existing) ? EISDIR : EINVAL;
        return -1;
    }
    // What stands there can change after the test above, so O_NOFOLLOW and the check on the open
    // descriptor decide. Without O_NONBLOCK, opening a FIFO would wait for a writer.
    return regularFileOnly(
        ::openat(m_folder, m_name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

int Place::openForWrite(int flags) const
{
    if (!isValid() || !hasFolder() || m_name.isEmpty())
        return -1;
    const unsigned existing = kind();
    // With O_CREAT a link gives way to a new file and its target stays untouched; without it the
    // link is refused below.
    if (S_ISLNK(existing) && (flags & O_CREAT)) {
        if (!dropLink())
            return -1;
    } else if (existing && !S_ISREG(existing)) {
        return -1;
    }
    return regularFileOnly(::openat(m_folder, m_name.constData(),
                                    O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | flags, 0666));
}

bool Place::replace(const std::function<bool(int)>& write, unsigned mode) const
{
    NewFile file(*this, mode);
    // The new file is put in place only after write has returned true.
    return file.isValid() && write(file.fd()) && file.putInPlace();
}

namespace {
int folderOf(const Place& place) { return place.isValid() && place.hasFolder() ? place.folder() : -1; }
// The result is dropped, so a note that could not be written is not reported to the writer.
void noteMade(int folder, const QByteArray& name) { noteUnfinished(folder, name); }
// Lives at namespace scope because NewFile passes on its address.
const win32::WholeFileNotes kUnfinished{&noteMade, &clearUnfinished};
} // namespace

NewFile::NewFile(const Place& place, unsigned mode, bool noted)
    : win32::WholeFile(folderOf(place), place.name(), mode, noted ? &kUnfinished : nullptr)
{}

bool writeWhole(const Place& place, const QByteArray& contents, unsigned mode)
{
    return win32::writeWholeAt(folderOf(place), place.name(), contents, mode);
}

bool Place::removeAll() const
{
    const unsigned existing = kind();
    if (!existing || m_name.isEmpty())
        return false;
    // A link to a folder counts as a link here, so only the link goes and the folder behind it
    // keeps its contents.
    if (S_ISDIR(existing))
        return removeTreeAt(m_folder, m_name);
    return ::unlinkat(m_folder, m_name.constData(), 0) == 0;
}

bool Place::removeFile() const
{
    const unsigned existing = kind();
    // With an empty name kind describes the held folder, so the directory test refuses that case
    // too.
    if (!existing || S_ISDIR(existing))
        return false;
    return ::unlinkat(m_folder, m_name.constData(), 0) == 0;
}

bool walk(const QString& path, Place& place, bool throughLast)
{
    // Some refusals in walkSteps set no errno, such as a relative path or too many links; an old
    // EMFILE would then pass for a system failure.
    errno = 0;
    if (Place::walkSteps(path, place, throughLast))
        return true;
    place.m_systemError = isSystemFailure(errno) ? errno : 0;
    return false;
}

// Assigns the result only at the end, so a failed walk leaves an empty place. For "/a/x/y/../z"
// with only /a present, the folder held is /a, x is missing and the name is z.
bool Place::walkSteps(const QString& path, Place& place, bool throughLast)
{
    place = Place();
    const QByteArray text = encoded(path);
    // A NUL would end the name the kernel is given: the place would be another than the one judged.
    if (!text.startsWith('/') || text.contains('\0'))
        return false;
    std::deque<QByteArray> steps;
    prepend(steps, text);
    Descriptor folder(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0)
        return false;
    QByteArray real("/");
    QByteArrayList missing;
    QByteArray name;
    int links = 0;
    while (!steps.empty()) {
        const QByteArray step = steps.front();
        steps.pop_front();
        // Judged after the step is taken off. A followed link puts new steps in front, so the
        // question is asked afresh for each one.
        const bool last = steps.empty() && !throughLast;
        if (!missing.isEmpty()) {
            // Below a folder that does not exist nothing can be a link: the rest is plain text.
            if (step == "..")
                missing.removeLast();
            else if (last)
                name = step;
            else
                missing << step;
            continue;
        }
        if (step == "..") {
            if (real == "/")
                continue;
            // The parent of the folder really reached, not of the text: after a link from /a/l to
            // /b/c, ".." leads to /b.
            Descriptor up(::openat(folder.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (up.fd < 0)
                return false;
            std::swap(folder.fd, up.fd);
            real = parentOf(real);
            continue;
        }
        // The last step is not looked at: it may be a link, a file or nothing, and the Place
        // methods decide what to do with it.
        if (last) {
            name = step;
            break;
        }
        struct stat st;
        if (::fstatat(folder.fd, step.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            // Only ENOENT proves a step missing; after another error, such as a denied search,
            // what stands there is unknown.
            if (errno != ENOENT)
                return false;
            missing << step;
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            // Counted over the whole walk, which ends loops: the 40th link is still followed, the
            // 41st fails.
            if (++links > kMaxLinks)
                return false;
            QByteArray target(PATH_MAX, Qt::Uninitialized);
            const ssize_t n = ::readlinkat(folder.fd, step.constData(), target.data(), target.size());
            // A target that fills the buffer may have been cut short, so it is refused.
            if (n <= 0 || n >= target.size())
                return false;
            target.truncate(int(n));
            // An absolute target starts again at the root; a relative one goes on from the folder
            // that holds the link.
            if (target.startsWith('/')) {
                Descriptor root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
                if (root.fd < 0)
                    return false;
                std::swap(folder.fd, root.fd);
                real = "/";
            }
            // In /a/l/c with l pointing to "../b", the waiting c becomes "..", b, c, and the walk
            // goes on to /b/c.
            prepend(steps, target);
            continue;
        }
        if (!S_ISDIR(st.st_mode))
            return false;
        Descriptor next(openFolder(folder.fd, step.constData()));
        if (next.fd < 0)
            return false;
        std::swap(folder.fd, next.fd);
        real = joined(real, step);
    }
    if (throughLast && !missing.isEmpty())
        return false;
    // Happens when the path ends in "..", or is the root: "/a/b/.." ends at /a and becomes the
    // name a held in "/". The root has nothing above it and keeps an empty name.
    if (name.isEmpty() && !throughLast) {
        // The place is a folder reached by the walk itself: hold the one above it.
        if (!missing.isEmpty()) {
            name = missing.takeLast();
        } else if (real != "/") {
            const int slash = real.lastIndexOf('/');
            name = real.mid(slash + 1);
            Descriptor up(::openat(folder.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
            if (up.fd < 0)
                return false;
            std::swap(folder.fd, up.fd);
            real = parentOf(real);
        }
    }
    place.m_folder = folder.release();
    place.m_real = QFile::decodeName(real);
    place.m_missing = missing;
    place.m_name = name;
    return true;
}

Opened::~Opened()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// A path that leads to the open file itself even after a rename; it holds only in this process and
// while the descriptor is open.
QString Opened::name() const { return QStringLiteral("/proc/self/fd/%1").arg(m_fd); }

bool copyAll(int from, int to)
{
    constexpr std::size_t kBlock = 1 << 20;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    for (;;) {
        const ssize_t n = ::read(from, block.get(), kBlock);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        // The bytes are wrapped without a copy, so block has to outlive the call.
        if (!writeAll(to, QByteArray::fromRawData(block.get(), int(n))))
            return false;
    }
}

bool reach(const QString& path, Place& place) { return walk(path, place, false); }

QString reachedPath(const QString& path)
{
    Place place;
    if (reach(path, place))
        return place.path();
    // When the walk fails, the path is only tidied as text and its links stay unresolved.
    QString cleaned = path;
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(cleaned);
}

bool reachFolder(const QString& path, Place& place) { return walk(path, place, true); }

int openToRead(const QString& path)
{
    // Taken as the caller's other tests of it took it: no separator is read into it.
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.contains('\0'))
        return -1;
    // Looked at first through a descriptor that opens nothing, so that no device is woken.
    Descriptor look(::open(name.constData(), O_PATH | O_CLOEXEC));
    struct stat st;
    if (look.fd < 0 || ::fstat(look.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // Opening through the held descriptor reaches the very file just tested, even if the name now
    // leads to another.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(look.fd);
    return regularFileOnly(::open(self.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
}

} // namespace qmr::gate
