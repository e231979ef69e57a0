#include "zipkit/zipkit.h"

#include <minizip/unzip.h>
#include <minizip/zip.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QTextCodec>

#include <sys/stat.h>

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

// What lstat says of a path, without following a link at its end.
enum class Node { Missing, File, Folder, Link, Other };

Node nodeAt(const QString& path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return Node::Missing;
    if (S_ISLNK(st.st_mode))
        return Node::Link;
    if (S_ISDIR(st.st_mode))
        return Node::Folder;
    return S_ISREG(st.st_mode) ? Node::File : Node::Other;
}

bool renameOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Entry names are read as UTF-8 when the archive says so or when they are valid UTF-8, else in
// the DOS code page that old archivers wrote.
QString decodeName(const QByteArray& raw, uLong flags)
{
    if (flags & kUtf8Names)
        return QString::fromUtf8(raw);
    QTextCodec::ConverterState state;
    const QString utf8 = QTextCodec::codecForName("UTF-8")->toUnicode(raw.constData(), raw.size(), &state);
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
    unz64_file_pos position;
    QString name; // relative
    bool isFolder;
    bool isLink;
    bool encrypted;
    qint64 size;
    QDateTime modified;
};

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
    // Writing
    zipFile writer = nullptr;
    QString path;    // where the finished archive goes
    QString partial; // where it is written meanwhile
    bool failed = false;
    // Reading
    unzFile reader = nullptr;
    std::vector<Entry> entries;
    QString base;
    std::vector<char> buffer;

    ~Archive()
    {
        if (writer)
            zipClose(writer, nullptr);
        if (!partial.isEmpty())
            QFile::remove(partial);
        if (reader)
            unzClose(reader);
    }

    int openEntry(const QByteArray& name, const QFileInfo* source, bool folder)
    {
        zip_fileinfo info{};
        info.tmz_date = zipTime(source ? source->lastModified() : QDateTime());
        const unsigned mode = folder ? (kTypeFolder | 0755) : (0100000 | 0644);
        info.external_fa = (uLong(mode) << 16) | (folder ? kMsDosFolder : 0);
        const bool large = source && source->size() >= 0xffffffffLL;
        const int method = folder ? 0 : Z_DEFLATED;
        const int rc = zipOpenNewFileInZip4_64(writer, name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, method,
                                               Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0,
                                               kMadeOnUnix, kUtf8Names, large ? 1 : 0);
        return rc == ZIP_OK ? Ok : IoError;
    }
};

Handle createArchive(const QString& path, const char*)
{
    const QFileInfo target(path);
    QTemporaryFile file(target.absolutePath() + QStringLiteral("/.%1.XXXXXX").arg(target.fileName()));
    if (!file.open())
        return nullptr;
    file.setAutoRemove(false);
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    auto archive = std::make_unique<Archive>();
    archive->path = target.absoluteFilePath();
    archive->partial = file.fileName();
    file.close();
    archive->writer = zipOpen64(QFile::encodeName(archive->partial).constData(), APPEND_STATUS_CREATE);
    if (!archive->writer)
        return nullptr;
    archive->buffer.resize(kChunk);
    return archive.release();
}

int addFile(Handle archive, const QString& entryName, const QString& sourcePath)
{
    if (!archive || !archive->writer)
        return BadHandle;
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) {
        archive->failed = true;
        return IoError;
    }
    const QFileInfo info(source);
    if (archive->openEntry(entryName.toUtf8(), &info, false) != Ok) {
        archive->failed = true;
        return IoError;
    }
    int status = Ok;
    for (;;) {
        const qint64 n = source.read(archive->buffer.data(), kChunk);
        if (n < 0) {
            status = IoError;
            break;
        }
        if (n == 0)
            break;
        if (zipWriteInFileInZip(archive->writer, archive->buffer.data(), unsigned(n)) != ZIP_OK) {
            status = IoError;
            break;
        }
    }
    if (zipCloseFileInZip(archive->writer) != ZIP_OK)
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
    if (archive->openEntry(name.toUtf8(), nullptr, true) != Ok || zipCloseFileInZip(archive->writer) != ZIP_OK) {
        archive->failed = true;
        return IoError;
    }
    return Ok;
}

Handle openArchive(const QString& path, const char*)
{
    unzFile reader = unzOpen64(QFile::encodeName(path).constData());
    if (!reader)
        return nullptr;
    auto archive = std::make_unique<Archive>();
    archive->reader = reader;
    archive->buffer.resize(kChunk);
    // One walk through the central directory, so that items are reached by index at once.
    for (int rc = unzGoToFirstFile(reader); rc == UNZ_OK; rc = unzGoToNextFile(reader)) {
        unz_file_info64 info{};
        char raw[4096];
        if (unzGetCurrentFileInfo64(reader, &info, raw, sizeof raw, nullptr, 0, nullptr, 0) != UNZ_OK)
            return nullptr;
        Entry entry{};
        if (unzGetFilePos64(reader, &entry.position) != UNZ_OK)
            return nullptr;
        const QByteArray name(raw, int(qMin<uLong>(info.size_filename, sizeof raw - 1)));
        const QString decoded = decodeName(name, info.flag);
        const unsigned mode = unsigned(info.external_fa >> 16);
        const bool unix = (info.version >> 8) == 3;
        entry.name = relativeSteps(decoded).join(QLatin1Char('/'));
        entry.isFolder = decoded.endsWith(QLatin1Char('/')) || decoded.endsWith(QLatin1Char('\\')) ||
                         (unix && (mode & kTypeMask) == kTypeFolder) || (info.external_fa & kMsDosFolder);
        entry.isLink = unix && (mode & kTypeMask) == kTypeLink;
        entry.encrypted = info.flag & 1;
        entry.size = qint64(info.uncompressed_size);
        const tm_unz& t = info.tmu_date;
        entry.modified = QDateTime(QDate(int(t.tm_year), int(t.tm_mon) + 1, int(t.tm_mday)),
                                   QTime(int(t.tm_hour), int(t.tm_min), int(t.tm_sec)));
        archive->entries.push_back(std::move(entry));
    }
    return archive.release();
}

int setBaseDir(Handle archive, const QString& folder)
{
    if (!archive || !archive->reader)
        return BadHandle;
    // The folder, the separator after it and the terminator must fit.
    if (folder.isEmpty() || folder.size() + 2 > kMaxPath)
        return BadName;
    archive->base = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    return Ok;
}

int getItem(Handle archive, int index, ItemRecord* item)
{
    if (!archive || !archive->reader || !item)
        return BadHandle;
    if (index == -1) {
        item->index = int(archive->entries.size());
        return Ok;
    }
    if (index < 0 || std::size_t(index) >= archive->entries.size())
        return BadName;
    const Entry& entry = archive->entries[std::size_t(index)];
    if (entry.name.size() + 1 > kMaxPath)
        return BadName;
    item->index = index;
    std::fill(std::begin(item->name), std::end(item->name), u'\0');
    std::copy(entry.name.utf16(), entry.name.utf16() + entry.name.size(), item->name);
    item->isFolder = entry.isFolder;
    item->size = entry.size;
    return Ok;
}

namespace {

// Makes `folder` below the base step by step; each step must be a real folder, not a link.
int makeFolders(const QString& base, const QStringList& steps, QString& folder)
{
    switch (nodeAt(base)) {
    case Node::Missing:
        // The base itself, one level only.
        if (!QDir().mkdir(base))
            return IoError;
        break;
    case Node::Folder:
    case Node::Link: // the base is the caller's choice, and may be reached through a link
        if (!QFileInfo(base).isDir())
            return IoError;
        break;
    default:
        return IoError;
    }
    folder = base;
    for (const QString& step : steps) {
        folder += QLatin1Char('/') + step;
        switch (nodeAt(folder)) {
        case Node::Folder:
            break;
        case Node::Missing:
            if (!QDir().mkdir(folder))
                return IoError;
            break;
        case Node::Link:
            return Refused;
        default:
            return IoError;
        }
    }
    return Ok;
}

int inflateTo(Archive& archive, QFile& out)
{
    if (unzOpenCurrentFile(archive.reader) != UNZ_OK)
        return BadData;
    int status = Ok;
    for (;;) {
        const int n = unzReadCurrentFile(archive.reader, archive.buffer.data(), unsigned(archive.buffer.size()));
        if (n < 0) {
            status = BadData;
            break;
        }
        if (n == 0)
            break;
        if (out.write(archive.buffer.data(), n) != n) {
            status = IoError;
            break;
        }
    }
    // Only a fully read item is checked against its CRC.
    if (unzCloseCurrentFile(archive.reader) != UNZ_OK && status == Ok)
        status = BadData;
    if (status == Ok && !out.flush())
        status = IoError;
    return status;
}

} // namespace

int extractItem(Handle archive, int index, const QString& name)
{
    if (!archive || !archive->reader || archive->base.isEmpty())
        return BadHandle;
    if (index < 0 || std::size_t(index) >= archive->entries.size())
        return BadName;
    const Entry& entry = archive->entries[std::size_t(index)];
    if (entry.isLink || entry.encrypted)
        return Refused;
    QStringList steps = relativeSteps(name);
    if (entry.isFolder) {
        QString folder;
        return makeFolders(archive->base, steps, folder);
    }
    if (steps.isEmpty())
        return BadName;
    const QString leaf = steps.takeLast();
    QString folder;
    if (const int rc = makeFolders(archive->base, steps, folder); rc != Ok)
        return rc;
    const QString target = folder + QLatin1Char('/') + leaf;
    const Node existing = nodeAt(target);
    if (existing == Node::Folder || existing == Node::Other)
        return IoError;

    if (unzGoToFilePos64(archive->reader, &entry.position) != UNZ_OK)
        return BadData;
    // The item is written beside its target and takes its place only when whole and sound.
    QTemporaryFile out(folder + QStringLiteral("/.zipkit.XXXXXX"));
    if (!out.open())
        return IoError;
    if (const int rc = inflateTo(*archive, out); rc != Ok)
        return rc;
    out.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    if (entry.modified.isValid())
        out.setFileTime(entry.modified, QFileDevice::FileModificationTime);
    out.close();
    if (!renameOver(out.fileName(), target))
        return IoError;
    out.setAutoRemove(false);
    return Ok;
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
    if (!renameOver(owned->partial, owned->path))
        return IoError;
    owned->partial.clear();
    return Ok;
}

} // namespace zipkit
