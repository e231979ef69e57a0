/*
 * Decides whether a path leads to a document that may be opened, and refuses whatever it can't
 * establish. reachDocument resolves the path, opens the file it finds, makes sure that the open
 * file is still the one at the resolved path, and reads its first bytes. isDocument then holds the
 * types that the name suggests and the type that the content shows against kDocumentTypes, and
 * wants the two to agree. A caller has to go on with the resolved path it gets back, since that is
 * the one judged, not the path it passed in.
 */
#include "win32/documents.h"

#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win32 {

namespace {

enum class Use {
    Document,  // opened under a name of this type, when the content agrees
    Container, // only the content of a document of a type stored in it, never a name's type
    Refused,   // taken out of the family of the row below it
};

struct DocumentType
{
    const char* type; // a type by its canonical name, or a family: "image/"
    Use use;
    const char* reason;
};

// What the desktop may open: documents that their applications show, and nothing that runs code,
// starts a program, installs a package or names one to start. A type missing here is refused.
constexpr DocumentType kDocumentTypes[] = {
    {"text/plain", Use::Document, "plain text, shown as it is"},
    {"text/csv", Use::Document, "a table as text"},
    {"text/tab-separated-values", Use::Document, "a table as text"},
    {"text/markdown", Use::Document, "text with light markup, shown or edited"},
    {"text/x-log", Use::Document, "a program's log, shown as text"},
    {"application/pdf", Use::Document, "a page description that viewers show"},
    {"application/rtf", Use::Document, "a word processor's document"},
    {"application/epub+zip", Use::Document, "an electronic book"},
    {"application/msword", Use::Document, "a word processor's document of Office 97 to 2003"},
    {"application/vnd.ms-excel", Use::Document, "a spreadsheet of Office 97 to 2003"},
    {"application/vnd.ms-powerpoint", Use::Document, "a presentation of Office 97 to 2003"},
    {"application/x-ole-storage", Use::Container, "the compound file the Office 97 to 2003 documents are stored in"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.document", Use::Document,
     "a word processor's document, without macros"},
    {"application/vnd.openxmlformats-officedocument.wordprocessingml.template", Use::Document,
     "a word processor's template, without macros"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", Use::Document,
     "a spreadsheet, without macros"},
    {"application/vnd.openxmlformats-officedocument.spreadsheetml.template", Use::Document,
     "a spreadsheet's template, without macros"},
    {"application/vnd.openxmlformats-officedocument.presentationml.presentation", Use::Document,
     "a presentation, without macros"},
    {"application/vnd.openxmlformats-officedocument.presentationml.slideshow", Use::Document,
     "a presentation that opens as a show, without macros"},
    {"application/vnd.openxmlformats-officedocument.presentationml.template", Use::Document,
     "a presentation's template, without macros"},
    {"application/vnd.oasis.opendocument.text", Use::Document, "an open document: text"},
    {"application/vnd.oasis.opendocument.text-template", Use::Document, "an open document's template: text"},
    {"application/vnd.oasis.opendocument.spreadsheet", Use::Document, "an open document: spreadsheet"},
    {"application/vnd.oasis.opendocument.spreadsheet-template", Use::Document,
     "an open document's template: spreadsheet"},
    {"application/vnd.oasis.opendocument.presentation", Use::Document, "an open document: presentation"},
    {"application/vnd.oasis.opendocument.presentation-template", Use::Document,
     "an open document's template: presentation"},
    {"application/vnd.oasis.opendocument.graphics", Use::Document, "an open document: drawing"},
    {"application/zip", Use::Document, "an archive, which an archive manager shows; also what office documents are"},
    {"application/x-tar", Use::Document, "an archive"},
    {"application/gzip", Use::Document, "a compressed file"},
    {"application/x-compressed-tar", Use::Document, "a compressed archive"},
    {"application/x-bzip", Use::Document, "a compressed file"},
    {"application/x-bzip-compressed-tar", Use::Document, "a compressed archive"},
    {"application/x-xz", Use::Document, "a compressed file"},
    {"application/x-xz-compressed-tar", Use::Document, "a compressed archive"},
    {"application/zstd", Use::Document, "a compressed file"},
    {"application/x-zstd-compressed-tar", Use::Document, "a compressed archive"},
    {"application/x-7z-compressed", Use::Document, "an archive"},
    {"application/vnd.rar", Use::Document, "an archive"},
    {"application/ogg", Use::Container, "the stream that Ogg sound and video are stored in"},
    {"application/x-matroska", Use::Container, "the stream that Matroska video is stored in"},
    {"image/svg+xml", Use::Refused, "a drawing that can carry script, which a browser runs"},
    {"image/svg+xml-compressed", Use::Refused, "a drawing that can carry script, which a browser runs"},
    {"image/x-eps", Use::Refused, "PostScript, a program that its viewer runs"},
    {"image/x-bzeps", Use::Refused, "PostScript, a program that its viewer runs"},
    {"image/x-gzeps", Use::Refused, "PostScript, a program that its viewer runs"},
    {"image/", Use::Document, "pictures, which viewers show"},
    {"audio/", Use::Document, "sound, which players play"},
    {"video/", Use::Document, "video, which players play"},
};

// An exact row wins over a family wherever the two stand in the table, so the loop only remembers
// a family and keeps looking. "image/svg+xml" finds its own refusing row, while "image/png" has
// none and falls back to "image/". Null means that the type isn't listed.
const DocumentType* rowOf(const QString& type)
{
    const DocumentType* family = nullptr;
    for (const DocumentType& row : kDocumentTypes) {
        const QLatin1String name(row.type);
        if (type == name)
            return &row;
        // Only a name that ends in a slash counts as a family; without that test "text/plain"
        // would also take in longer names that begin with it.
        if (!family && name.endsWith(QLatin1Char('/')) && type.startsWith(name))
            family = &row;
    }
    return family;
}

// False for an unlisted type whatever the use asked for, which is how a type missing from the
// table gets refused.
bool hasUse(const QMimeType& type, Use use)
{
    const DocumentType* row = rowOf(type.name());
    return row && row->use == use;
}

// Pictures are one family, sound and video another: a player takes either kind of stream.
int familyOf(const QString& type)
{
    if (type.startsWith(QLatin1String("image/")))
        return 1;
    if (type.startsWith(QLatin1String("audio/")) || type.startsWith(QLatin1String("video/")))
        return 2;
    return 0;
}

// Inheritance is asked in one direction only, from the name to the content. A .csv name over
// content seen as text/plain agrees, since CSV is a kind of plain text; a .txt name over content
// recognised as PDF does not.
bool agree(const QMimeType& named, const QMimeType& content)
{
    if (named == content || named.inherits(content.name()))
        return true;
    const int family = familyOf(named.name());
    // Within a family the exact type may differ: a JPEG picture named .png gives 1 on both sides
    // and agrees. Family 0 means none, so without the first test any two types outside the
    // families would agree.
    return family != 0 && family == familyOf(content.name());
}

// What the type database looks at to tell a type from content, and more than most need.
constexpr int kHead = 16384;

// Owns the descriptor and closes it on every way out of the scope. Copying is deleted because a
// second owner would close the same number again, by then perhaps another file's. A failed open
// may be stored too: a negative number is never closed.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

// Fills head with up to kHead bytes from the start of the file. One read may bring fewer bytes
// than asked for, so it repeats from where it stands until the buffer is full or the file ends. An
// empty file succeeds with an empty head; false means a read error.
bool readHead(int fd, QByteArray& head)
{
    head.resize(kHead);
    int filled = 0;
    while (filled < kHead) {
        const ssize_t n = ::pread(fd, head.data() + filled, std::size_t(kHead - filled), filled);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        filled += int(n);
    }
    // Cuts off the part of the buffer that was never filled, which would otherwise be judged as
    // content.
    head.truncate(filled);
    return true;
}

} // namespace

bool isDocument(const QString& name, const QByteArray& head)
{
    const QMimeDatabase database;
    QString windowsName = name;
    // Windows drops dots and spaces at the end of a file name, so "a.exe. " is judged as "a.exe".
    while (windowsName.endsWith(QLatin1Char('.')) || windowsName.endsWith(QLatin1Char(' ')))
        windowsName.chop(1);
    // A name can match several types, and all of them are kept: each must be allowed and must
    // agree with the content. A name that matches none is refused.
    QList<QMimeType> named = database.mimeTypesForFileName(windowsName);
    if (named.isEmpty())
        return false;
    // The desktop reads the name as it stands.
    if (windowsName != name)
        named += database.mimeTypesForFileName(name);
    for (const QMimeType& type : named) {
        if (!hasUse(type, Use::Document))
            return false;
    }
    // An empty file has no content that could contradict its name, whose types have all passed by
    // now.
    if (head.isEmpty())
        return true;
    const QMimeType content = database.mimeTypeForData(head);
    // Content may also be a bare container, as an old .doc can be recognised only as the compound
    // file around it. Content that the database can't recognise comes back as
    // application/octet-stream, which the table doesn't list.
    if (!hasUse(content, Use::Document) && !hasUse(content, Use::Container))
        return false;
    for (const QMimeType& type : named) {
        if (!agree(type, content))
            return false;
    }
    return true;
}

// Go by the return value: reached is written before the last check, so it can be set although the
// answer is false.
bool reachDocument(const QString& path, QString& reached)
{
    const QByteArray native = QFile::encodeName(path);
    // Given a null buffer, realpath allocates the result with malloc, hence the deleter. It fails
    // for a path that doesn't exist.
    const std::unique_ptr<char, decltype(&std::free)> real(::realpath(native.constData(), nullptr), &std::free);
    if (!real)
        return false;
    // A pipe or a device is never opened: opening one can block or wake hardware.
    struct stat st;
    if (::lstat(real.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // The path was just resolved, so a link at its end has been put there since, and O_NOFOLLOW
    // makes the open fail. O_NONBLOCK keeps a pipe swapped in after the lstat from blocking the
    // open, and the fstat below then turns it down.
    const Descriptor file(::open(real.get(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd() < 0 || ::fstat(file.fd(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // A folder on the way swapped since the path was resolved would have led the open elsewhere:
    // the file judged must be the one at the path the opener is handed.
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(file.fd());
    QByteArray opened(PATH_MAX, Qt::Uninitialized);
    const ssize_t n = ::readlink(self.constData(), opened.data(), std::size_t(opened.size()));
    // readlink writes no terminator, so only the first n bytes count, and an n that fills the
    // buffer may be a cut path. A file deleted meanwhile fails as well, as the kernel appends a
    // note to its path.
    if (n <= 0 || n >= opened.size() || opened.left(int(n)) != QByteArray(real.get()))
        return false;
    QByteArray head;
    if (!readHead(file.fd(), head))
        return false;
    reached = QFile::decodeName(real.get());
    // Judged by the name of the file reached: a link "a.pdf" that points to "run.sh" is judged as
    // "run.sh".
    return isDocument(QFileInfo(reached).fileName(), head);
}

} // namespace win32
