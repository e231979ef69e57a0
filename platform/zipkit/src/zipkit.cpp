#include "zipkit/zipkit.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <zlib.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTextCodec>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

namespace zipkit {

namespace {

constexpr int kChunk = 256 * 1024;
constexpr uLong kUtf8Names = 1u << 11;
constexpr uLong kMadeOnUnix = (3u << 8) | 20u;
constexpr uLong kMsDosFolder = 0x10;
constexpr unsigned kTypeMask = 0170000;
constexpr unsigned kTypeLink = 0120000;
constexpr unsigned kTypeFolder = 0040000;

std::atomic<bool (*)(int, const QByteArray&)> g_making{nullptr};
std::atomic<void (*)(int, const QByteArray&)> g_ended{nullptr};

// Makes the new file `partial` in `folder`, told to the watcher first; -1 on failure.
int makePart(int folder, const QByteArray& partial, int flags)
{
    if (const auto making = g_making.load())
        making(folder, partial);
    const int fd = ::openat(folder, partial.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        const int error = errno;
        if (const auto ended = g_ended.load())
            ended(folder, partial);
        errno = error;
    }
    return fd;
}

// The part took its name or was removed.
void partEnded(int folder, const QByteArray& partial)
{
    const int error = errno;
    if (const auto ended = g_ended.load())
        ended(folder, partial);
    errno = error;
}

// A name for a new file beside `name` that no other has.
QByteArray partialName(const QByteArray& name)
{
    return '.' + name.left(200) + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

// minizip writes the archive through a stream of its own over the descriptor the kit holds.
voidpf openHeld(voidpf opaque, const void*, int)
{
    const int fd = ::fcntl(*static_cast<const int*>(opaque), F_DUPFD_CLOEXEC, 0);
    FILE* stream = fd >= 0 ? ::fdopen(fd, "r+b") : nullptr;
    if (!stream && fd >= 0)
        ::close(fd);
    return stream;
}

// Entry names are read as UTF-8 when the archive says so or when they are valid UTF-8, else in
// the DOS code page that old archivers wrote.
QString decodeName(const QByteArray& raw, uLong flags)
{
    if (flags & kUtf8Names)
        return QString::fromUtf8(raw);
    QTextCodec::ConverterState state;
    QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
    if (state.invalidChars == 0)
        return utf8;
    if (QTextCodec* dos = QTextCodec::codecForName("IBM 437"))
        return dos->toUnicode(raw);
    return QString::fromLatin1(raw);
}

// The relative form of an entry name: "\" read as a separator, then a drive prefix, empty steps,
// "." and ".." left out.
QStringList relativeSteps(QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].isLetter())
        name.remove(0, 2);
    QStringList steps;
    for (const QString& step : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (step != QLatin1String(".") && step != QLatin1String(".."))
            steps.append(step);
    }
    return steps;
}

struct Entry
{
    QString name; // relative
    bool isFolder;
    bool isLink;
    bool encrypted;
    int method;
    quint32 crc;
    quint64 size;
    quint64 packedSize;
    quint64 localOffset; // of the item's local header
    QDateTime modified;
};

constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;
constexpr quint64 kSaturated = 0xffffffff;

// A little-endian field of `width` bytes.
quint64 field(const char* at, int width)
{
    quint64 value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

// The length of what stands before the archive in its file (the program of a self-extracting
// archive), whose offsets count from the archive's own start: where the central directory really
// ends, less its recorded size and offset.
qint64 prefixLength(QFile& file)
{
    constexpr int kEnd = 22;
    const qint64 size = file.size();
    const qint64 tail = std::min<qint64>(size, 0xffff + kEnd);
    if (!file.seek(size - tail))
        return 0;
    const QByteArray bytes = file.read(tail);
    for (int at = bytes.size() - kEnd; at >= 0; --at) {
        const char* end = bytes.constData() + at;
        if (field(end, 4) != 0x06054b50)
            continue;
        qint64 endPosition = size - tail + at;
        quint64 directorySize = field(end + 12, 4);
        quint64 directoryOffset = field(end + 16, 4);
        // A ZIP64 end record of the usual length before its 20-byte locator holds the full values.
        constexpr int kLocator = 20;
        constexpr int kEnd64 = 56;
        char end64[kEnd64 + kLocator];
        if (endPosition >= kEnd64 + kLocator && file.seek(endPosition - kEnd64 - kLocator) &&
            file.read(end64, sizeof end64) == qint64(sizeof end64) && field(end64, 4) == 0x06064b50 &&
            field(end64 + kEnd64, 4) == 0x07064b50) {
            endPosition -= kEnd64 + kLocator;
            directorySize = field(end64 + 40, 8);
            directoryOffset = field(end64 + 48, 8);
        } else if (directorySize == kSaturated || directoryOffset == kSaturated) {
            return 0;
        }
        return std::max<qint64>(0, endPosition - qint64(directorySize) - qint64(directoryOffset));
    }
    return 0;
}

// Whether the file is an archive without items: nothing but its end record and that record's
// comment. minizip never looks for the record at the file's first byte, so it refuses these.
bool isEmptyArchive(QFile& file)
{
    constexpr int kEnd = 22;
    char end[kEnd];
    if (!file.seek(0) || file.read(end, kEnd) != kEnd)
        return false;
    return field(end, 4) == 0x06054b50 && field(end + 4, 4) == 0 && field(end + 8, 4) == 0 && field(end + 12, 8) == 0 &&
           qint64(field(end + 20, 2)) == file.size() - kEnd;
}

// The place and sizes of an item, from its central record at `position`. The 32-bit values that
// are saturated come from the record's ZIP64 field, which minizip leaves unread.
bool readCentralRecord(QFile& file, quint64 position, Entry& entry)
{
    char head[46];
    if (!file.seek(qint64(position)) || file.read(head, sizeof head) != qint64(sizeof head) ||
        field(head, 4) != kCentralSignature)
        return false;
    entry.method = int(field(head + 10, 2));
    entry.crc = quint32(field(head + 16, 4));
    entry.packedSize = field(head + 20, 4);
    entry.size = field(head + 24, 4);
    entry.localOffset = field(head + 42, 4);
    const qint64 nameLength = qint64(field(head + 28, 2));
    const int extraLength = int(field(head + 30, 2));
    if (!file.seek(qint64(position) + qint64(sizeof head) + nameLength))
        return false;
    const QByteArray extra = file.read(extraLength);
    if (extra.size() != extraLength)
        return false;
    for (int at = 0; at + 4 <= extra.size();) {
        const int id = int(field(extra.constData() + at, 2));
        const int length = std::min(int(field(extra.constData() + at + 2, 2)), extra.size() - at - 4);
        if (id == 1) {
            const char* value = extra.constData() + at + 4;
            const char* end = value + length;
            for (quint64* wide : {&entry.size, &entry.packedSize, &entry.localOffset}) {
                if (*wide != kSaturated)
                    continue;
                if (end - value < 8)
                    return false;
                *wide = field(value, 8);
                value += 8;
            }
        }
        at += 4 + length;
    }
    return true;
}

// minizip ends an archive with the ZIP64 records only once its central directory lies 4 GiB or
// more in, and saturates the end record's 16-bit item counts: of an archive with more items,
// readers would find only the first 65,535, or none. This puts the ZIP64 end record and its
// locator before the end record of the archive at `path` that minizip finished, when they are
// missing. `fd` is the archive's file.
bool addZip64End(int fd, quint64 items)
{
    constexpr int kEnd = 22; // the end record, without a comment, as written here
    constexpr int kLocator = 20;
    QFile file;
    if (!file.open(fd, QIODevice::ReadWrite))
        return false;
    const qint64 size = file.size();
    char end[kEnd];
    char locator[kLocator];
    if (size < kEnd + kLocator || !file.seek(size - kEnd - kLocator) || file.read(locator, kLocator) != kLocator ||
        file.read(end, kEnd) != kEnd || field(end, 4) != 0x06054b50)
        return false;
    if (field(locator, 4) == 0x07064b50)
        return true;
    QByteArray tail;
    const auto put = [&tail](quint64 value, int width) {
        for (int i = 0; i < width; ++i)
            tail.append(char((value >> (8 * i)) & 0xff));
    };
    const quint64 record = quint64(size - kEnd);
    // The record: its length after this field, made by and needing version 4.5, disk 0, the
    // counts, then the central directory's size and place as the end record has them.
    put(0x06064b50, 4), put(44, 8), put((3u << 8) | 45u, 2), put(45, 2), put(0, 4), put(0, 4);
    put(items, 8), put(items, 8), put(field(end + 12, 4), 8), put(field(end + 16, 4), 8);
    put(0x07064b50, 4), put(0, 4), put(record, 8), put(1, 4);
    // The end record follows with its counts saturated.
    tail.append(end, 8);
    put(0xffff, 2), put(0xffff, 2);
    tail.append(end + 12, kEnd - 12);
    return file.seek(qint64(record)) && file.write(tail) == tail.size() && file.flush();
}

tm_zip zipTime(const QDateTime& when)
{
    const QDateTime t = when.isValid() ? when : QDateTime::currentDateTime();
    tm_zip z{};
    z.tm_sec = uInt(t.time().second());
    z.tm_min = uInt(t.time().minute());
    z.tm_hour = uInt(t.time().hour());
    z.tm_mday = uInt(t.date().day());
    z.tm_mon = uInt(t.date().month() - 1);
    z.tm_year = uInt(t.date().year());
    return z;
}

} // namespace

struct Archive
{
    // Writing, in `folder`: the finished archive goes to `name`, and is written meanwhile to the
    // file `fd`, named `partial` there.
    zipFile writer = nullptr;
    int folder = -1;
    QByteArray name;
    QByteArray partial;
    int fd = -1;
    bool failed = false;
    // One deflater for every file, reset between them, rather than one made and freed for each.
    z_stream deflater{};
    bool deflaterReady = false;
    std::vector<char> packed;
    quint64 items = 0;
    // Reading: minizip walks the central directory, the items' data is read here.
    unzFile reader = nullptr;
    QFile source;
    z_stream inflater{};
    bool inflaterReady = false;
    std::vector<Entry> entries;
    int base = -1; // the folder items go below
    std::vector<char> buffer;

    // Opened for reading, also without items, which minizip refuses to open: only a handle opened
    // so is given out, and its inflater is ready.
    bool reading() const { return inflaterReady; }

    ~Archive()
    {
        if (deflaterReady)
            deflateEnd(&deflater);
        if (writer)
            zipClose(writer, nullptr);
        if (!partial.isEmpty()) {
            ::unlinkat(folder, partial.constData(), 0);
            partEnded(folder, partial);
        }
        for (const int held : {fd, folder, base}) {
            if (held >= 0)
                ::close(held);
        }
        if (reader)
            unzClose(reader);
        if (inflaterReady)
            inflateEnd(&inflater);
    }

    // Starts an entry: a folder, or a file whose deflated bytes the caller writes raw.
    int openEntry(const QByteArray& name, const struct stat* source)
    {
        zip_fileinfo info{};
        info.tmz_date = zipTime(source ? QDateTime::fromSecsSinceEpoch(source->st_mtime) : QDateTime());
        const bool folder = !source;
        const unsigned mode = folder ? (kTypeFolder | 0755) : (0100000 | 0644);
        info.external_fa = (uLong(mode) << 16) | (folder ? kMsDosFolder : 0);
        const bool large = source && source->st_size >= 0xffffffffLL;
        const int rc =
            zipOpenNewFileInZip4_64(writer, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                    folder ? 0 : Z_DEFLATED, Z_DEFAULT_COMPRESSION, folder ? 0 : 1, -MAX_WBITS, 8,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, kMadeOnUnix, kUtf8Names, large ? 1 : 0);
        if (rc != ZIP_OK)
            return IoError;
        ++items;
        return Ok;
    }

    // Deflates `length` bytes (or finishes the stream) into the open entry.
    bool deflateInto(const char* data, unsigned length, bool finish)
    {
        deflater.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        deflater.avail_in = length;
        for (;;) {
            deflater.next_out = reinterpret_cast<Bytef*>(packed.data());
            deflater.avail_out = unsigned(packed.size());
            const int rc = deflate(&deflater, finish ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR)
                return false;
            const unsigned produced = unsigned(packed.size()) - deflater.avail_out;
            if (produced && zipWriteInFileInZip(writer, packed.data(), produced) != ZIP_OK)
                return false;
            if (finish ? rc == Z_STREAM_END : deflater.avail_out != 0)
                return true;
        }
    }
};

Handle createArchive(int folder, const QString& name, const char*)
{
    auto archive = std::make_unique<Archive>();
    archive->folder = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    archive->name = QFile::encodeName(name);
    if (archive->folder < 0 || archive->name.isEmpty() || archive->name.contains('/'))
        return nullptr;
    const QByteArray partial = partialName(archive->name);
    archive->fd = makePart(archive->folder, partial, O_RDWR);
    if (archive->fd < 0)
        return nullptr;
    archive->partial = partial;
    zlib_filefunc64_def io;
    fill_fopen64_filefunc(&io);
    io.zopen64_file = openHeld;
    io.opaque = &archive->fd;
    archive->writer = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &io);
    if (!archive->writer)
        return nullptr;
    if (deflateInit2(&archive->deflater, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return nullptr;
    archive->deflaterReady = true;
    archive->buffer.resize(kChunk);
    archive->packed.resize(kChunk);
    return archive.release();
}

int addFile(Handle archive, const QString& entryName, const QString& sourcePath)
{
    if (!archive || !archive->writer)
        return BadHandle;
    QFile source(sourcePath);
    struct stat info
    {
    };
    if (!source.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || ::fstat(source.handle(), &info) != 0 ||
        archive->openEntry(entryName.toUtf8(), &info) != Ok) {
        archive->failed = true;
        return IoError;
    }
    deflateReset(&archive->deflater);
    uLong crc = crc32(0, nullptr, 0);
    ZPOS64_T size = 0;
    int status = Ok;
    for (;;) {
        const qint64 n = source.read(archive->buffer.data(), kChunk);
        if (n < 0 || (n > 0 && !archive->deflateInto(archive->buffer.data(), unsigned(n), false))) {
            status = IoError;
            break;
        }
        if (n == 0) {
            if (!archive->deflateInto(nullptr, 0, true))
                status = IoError;
            break;
        }
        crc = crc32(crc, reinterpret_cast<const Bytef*>(archive->buffer.data()), uInt(n));
        size += ZPOS64_T(n);
    }
    if (zipCloseFileInZipRaw64(archive->writer, size, crc) != ZIP_OK)
        status = IoError;
    if (status != Ok)
        archive->failed = true;
    return status;
}

int addFolder(Handle archive, const QString& entryName)
{
    if (!archive || !archive->writer)
        return BadHandle;
    QString name = entryName;
    if (!name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    if (archive->openEntry(name.toUtf8(), nullptr) != Ok || zipCloseFileInZip(archive->writer) != ZIP_OK) {
        archive->failed = true;
        return IoError;
    }
    return Ok;
}

Handle openArchive(const QString& path, const char*)
{
    unzFile reader = unzOpen64(QFile::encodeName(path).constData());
    auto archive = std::make_unique<Archive>();
    archive->reader = reader;
    archive->source.setFileName(path);
    if (!archive->source.open(QIODevice::ReadOnly) || inflateInit2(&archive->inflater, -MAX_WBITS) != Z_OK)
        return nullptr;
    archive->inflaterReady = true; // ended with the archive, whichever way it goes
    if (!reader)
        return isEmptyArchive(archive->source) ? archive.release() : nullptr;
    archive->buffer.resize(kChunk);
    archive->packed.resize(kChunk);
    const qint64 prefix = prefixLength(archive->source);
    // One walk through the central directory, so that items are reached by index at once.
    int rc = unzGoToFirstFile(reader);
    for (; rc == UNZ_OK; rc = unzGoToNextFile(reader)) {
        unz_file_info64 info{};
        char raw[4096];
        if (unzGetCurrentFileInfo64(reader, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK)
            return nullptr;
        Entry entry{};
        unz64_file_pos position{};
        if (unzGetFilePos64(reader, &position) != UNZ_OK ||
            !readCentralRecord(archive->source, position.pos_in_zip_directory + quint64(prefix), entry))
            return nullptr;
        entry.localOffset += quint64(prefix);
        const QByteArray name(raw, int(qMin<uLong>(info.size_filename, sizeof raw - 1)));
        const QString decoded = decodeName(name, info.flag);
        const unsigned mode = unsigned(info.external_fa >> 16);
        const bool unix = (info.version >> 8) == 3;
        entry.name = relativeSteps(decoded).join(QLatin1Char('/'));
        entry.isFolder = decoded.endsWith(QLatin1Char('/')) || decoded.endsWith(QLatin1Char('\\')) ||
                         (unix && (mode & kTypeMask) == kTypeFolder) || (info.external_fa & kMsDosFolder);
        entry.isLink = unix && (mode & kTypeMask) == kTypeLink;
        entry.encrypted = info.flag & 1;
        const tm_unz& t = info.tmu_date;
        entry.modified = QDateTime(QDate(int(t.tm_year), int(t.tm_mon) + 1, int(t.tm_mday)),
                                   QTime(int(t.tm_hour), int(t.tm_min), int(t.tm_sec)));
        archive->entries.push_back(std::move(entry));
    }
    // A walk that stopped before the end read a damaged directory.
    if (rc != UNZ_END_OF_LIST_OF_FILE && !(rc == UNZ_OK && archive->entries.empty()))
        return nullptr;
    return archive.release();
}

int setBaseDir(Handle archive, int folder)
{
    if (!archive || !archive->reading())
        return BadHandle;
    struct stat st
    {
    };
    if (folder < 0 || ::fstat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return BadName;
    const int held = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return IoError;
    if (archive->base >= 0)
        ::close(archive->base);
    archive->base = held;
    return Ok;
}

int getItem(Handle archive, int index, ItemRecord* item)
{
    if (!archive || !archive->reading() || !item)
        return BadHandle;
    if (index == -1) {
        item->index = int(archive->entries.size());
        return Ok;
    }
    if (index < 0 || std::size_t(index) >= archive->entries.size())
        return BadName;
    const Entry& entry = archive->entries[std::size_t(index)];
    // A name holding a NUL would be cut there by the record, and could end in a parent step.
    if (entry.name.size() + 1 > kMaxPath || entry.name.contains(QChar(0)))
        return BadName;
    item->index = index;
    std::fill(std::begin(item->name), std::end(item->name), u'\0');
    std::copy(entry.name.utf16(), entry.name.utf16() + entry.name.size(), item->name);
    item->isFolder = entry.isFolder;
    item->size = qint64(entry.size);
    return Ok;
}

namespace {

// Opens the folder `steps` below the base, making the steps that are missing; each must be a real
// folder, not a link. The descriptor is the caller's; -1, with `status` set, on failure.
int openFolders(const Archive& archive, const QStringList& steps, int& status)
{
    int folder = ::fcntl(archive.base, F_DUPFD_CLOEXEC, 0);
    status = folder < 0 ? IoError : Ok;
    for (const QString& step : steps) {
        if (folder < 0)
            break;
        const QByteArray name = QFile::encodeName(step);
        constexpr int kFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int next = ::openat(folder, name.constData(), kFlags);
        if (next < 0 && errno == ENOENT && (::mkdirat(folder, name.constData(), 0777) == 0 || errno == EEXIST))
            next = ::openat(folder, name.constData(), kFlags);
        if (next < 0) {
            struct stat st
            {
            };
            const bool link = ::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
            status = link ? Refused : IoError;
        }
        ::close(folder);
        folder = next;
    }
    return folder;
}

// Writes the item's data to `out`: stored or deflated, checked against its size and CRC. An item
// that is cut short, that inflates past its size or whose CRC is wrong fails.
int inflateTo(Archive& archive, const Entry& entry, QFile& out)
{
    QFile& in = archive.source;
    char local[30];
    if (!in.seek(qint64(entry.localOffset)) || in.read(local, sizeof local) != qint64(sizeof local) ||
        field(local, 4) != kLocalSignature)
        return BadData;
    if (!in.seek(qint64(entry.localOffset) + qint64(sizeof local) + qint64(field(local + 26, 2)) +
                 qint64(field(local + 28, 2))))
        return BadData;
    const bool stored = entry.method == 0;
    if (!stored && entry.method != Z_DEFLATED)
        return BadData;
    z_stream& z = archive.inflater;
    if (!stored && inflateReset(&z) != Z_OK)
        return BadData;
    uLong crc = crc32(0, nullptr, 0);
    quint64 written = 0;
    const auto put = [&](const char* data, qint64 n) {
        written += quint64(n);
        if (written > entry.size || out.write(data, n) != n)
            return false;
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), uInt(n));
        return true;
    };
    // An empty item may come with no deflated bytes at all.
    bool ended = stored || entry.packedSize == 0;
    for (quint64 left = entry.packedSize; left > 0 && !(ended && !stored);) {
        const qint64 n = in.read(archive.buffer.data(), qint64(std::min<quint64>(left, archive.buffer.size())));
        if (n <= 0)
            return BadData;
        left -= quint64(n);
        if (stored) {
            if (!put(archive.buffer.data(), n))
                return written > entry.size ? BadData : IoError;
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(archive.buffer.data());
        z.avail_in = uInt(n);
        do {
            z.next_out = reinterpret_cast<Bytef*>(archive.packed.data());
            z.avail_out = uInt(archive.packed.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR)
                return BadData;
            if (!put(archive.packed.data(), qint64(archive.packed.size() - z.avail_out)))
                return written > entry.size ? BadData : IoError;
            if (rc == Z_STREAM_END) {
                ended = true;
                break;
            }
            if (rc == Z_BUF_ERROR)
                break;
        } while (z.avail_in > 0 || z.avail_out == 0);
    }
    if (!ended || written != entry.size || crc != entry.crc)
        return BadData;
    return out.flush() ? Ok : IoError;
}

} // namespace

namespace {

void finishFile(QFile& out, const Entry& entry)
{
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (entry.modified.isValid())
        out.setFileTime(entry.modified, QFileDevice::FileModificationTime);
}

// An item is written beside its name and takes it only once whole and sound: nobody sees a part
// under the name, and an item that fails leaves what was there as it was. A file or link already
// there is replaced; anything else is left alone.
int writeItem(Archive& archive, const Entry& entry, int folder, const QByteArray& leaf)
{
    struct stat st
    {
    };
    if (::fstatat(folder, leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
        return IoError;
    const QByteArray partial = partialName(leaf);
    const int fd = makePart(folder, partial, O_WRONLY);
    if (fd < 0)
        return IoError;
    QFile out;
    int rc =
        out.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle) ? inflateTo(archive, entry, out) : IoError;
    if (!out.isOpen())
        ::close(fd);
    if (rc == Ok)
        finishFile(out, entry);
    out.close();
    int error = errno;
    if (rc == Ok && ::renameat(folder, partial.constData(), folder, leaf.constData()) != 0) {
        rc = IoError;
        error = errno;
    }
    if (rc != Ok)
        ::unlinkat(folder, partial.constData(), 0);
    partEnded(folder, partial);
    errno = error; // why it failed, for the caller's log
    return rc;
}

} // namespace

int extractItem(Handle archive, int index, const QString& name)
{
    if (!archive || !archive->reading() || archive->base < 0)
        return BadHandle;
    if (index < 0 || std::size_t(index) >= archive->entries.size())
        return BadName;
    const Entry& entry = archive->entries[std::size_t(index)];
    if (entry.isLink || entry.encrypted)
        return Refused;
    QStringList steps = relativeSteps(name);
    if (!entry.isFolder && steps.isEmpty())
        return BadName;
    const QByteArray leaf = entry.isFolder ? QByteArray() : QFile::encodeName(steps.takeLast());
    int status = Ok;
    const int folder = openFolders(*archive, steps, status);
    if (folder < 0)
        return status;
    if (!entry.isFolder)
        status = writeItem(*archive, entry, folder, leaf);
    ::close(folder);
    return status;
}

int closeArchive(Handle archive, bool commit)
{
    if (!archive)
        return BadHandle;
    std::unique_ptr<Archive> owned(archive);
    if (!owned->writer)
        return Ok;
    const int rc = zipClose(owned->writer, nullptr);
    owned->writer = nullptr;
    if (rc != ZIP_OK)
        return IoError;
    if (!commit)
        return Ok;
    if (owned->failed)
        return IoError;
    if (owned->items >= 0xffff && !addZip64End(owned->fd, owned->items))
        return IoError;
    if (::fchmod(owned->fd, 0644) != 0 ||
        ::renameat(owned->folder, owned->partial.constData(), owned->folder, owned->name.constData()) != 0)
        return IoError;
    partEnded(owned->folder, owned->partial);
    owned->partial.clear();
    return Ok;
}

void setPartWatcher(PartWatcher watcher)
{
    g_making = watcher.making;
    g_ended = watcher.ended;
}

} // namespace zipkit
