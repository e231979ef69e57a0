/*
 * Exercises the packing and unpacking of ZIP archives on three levels: the script calls
 * Tools.compress and Tools.decompress, the function compressFolder(), and the zipkit functions.
 * Helpers build the inputs, some through minizip and some byte by byte, and turn folder trees into
 * maps that can be compared whole. The fixture gives its tests a script page and a temporary
 * folder, and its compress() and decompress() wait for the outcome of a call. Info-ZIP's zip and
 * unzip serve as an independent second opinion on the archives.
 */
#include "qtprinters.h"
#include "scriptpage.h"
#include "services/tools/compress.h"
#include "zipkit/zipkit.h"

#include <minizip/zip.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace {

// ASSERT macros need a void function and leave only that function: when the file cannot be opened,
// this helper ends but the calling test goes on.
void writeFile(const QString& path, const QByteArray& contents)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(contents);
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    // The marker is not empty, so a file that is missing never compares equal to one that is there
    // without contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Every path below `root`, relative, hidden ones too, with file contents.
QMap<QString, QByteArray> snapshot(const QString& root)
{
    QMap<QString, QByteArray> tree;
    // Links to folders are listed but not entered, since FollowSymlinks is not set, so a link back
    // up cannot make this walk endless. System brings in links whose target is gone.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        // The link test has to come first: isDir() follows links, so a link to a folder would
        // otherwise be recorded as "<dir>".
        tree.insert(QDir(root).relativeFilePath(path), info.isSymLink() ? "link:" + info.symLinkTarget().toUtf8()
                                                       : info.isDir()   ? "<dir>"
                                                                        : readFile(path));
    }
    return tree;
}

int run(const QString& program, const QStringList& args, const QString& dir)
{
    QProcess process;
    process.setWorkingDirectory(dir);
    process.start(program, args);
    process.waitForFinished(60000);
    // A program ended by a signal gives -1, so a comparison with 0 fails for it too.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// An archive written item by item, for archives no well-behaved archiver makes.
struct RawItem
{
    QByteArray name;
    QByteArray contents;
    // A Unix mode with its file type, in octal: 0100644 is a regular file, and 0120777 makes the
    // item a symbolic link whose contents are its target.
    unsigned mode = 0100644;
};

void writeRawZip(const QString& path, const std::vector<RawItem>& items)
{
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    for (const RawItem& item : items) {
        zip_fileinfo info{};
        // The Unix mode stands in the upper half of the 32-bit external attributes.
        info.external_fa = uLong(item.mode) << 16;
        // Method 0 stores the contents unchanged, which lets a test find and alter them in the
        // finished archive. The 3 in the upper byte of the version names Unix as the host, so that
        // readers take the mode into account, and flag bit 11 declares the name to be UTF-8. The
        // name itself goes in as given, parent steps and all.
        ASSERT_EQ(zipOpenNewFileInZip4_64(zip, item.name.constData(), &info, nullptr, 0, nullptr, 0, nullptr, 0, 0, 0,
                                          -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20, 1 << 11, 0),
                  ZIP_OK);
        zipWriteInFileInZip(zip, item.contents.constData(), unsigned(item.contents.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// A little-endian field of `width` bytes.
quint64 field(const char* at, int width)
{
    quint64 value = 0;
    // Goes from the last byte down so that the first ends up lowest: the bytes 50 4b 05 06 give
    // 0x06054b50. The cast to quint8 keeps bytes from 0x80 up from being sign-extended.
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | quint8(at[i]);
    return value;
}

// The entries of the folder `name` below the open folder `at`, "." and ".." left out.
int entryCount(int at, const char* name)
{
    const int fd = ::openat(at, name, O_RDONLY | O_DIRECTORY);
    // On success the stream takes over the descriptor, so closedir() below closes both. A folder
    // that cannot be opened gives -1, which matches no expected count.
    DIR* dir = fd < 0 ? nullptr : ::fdopendir(fd);
    if (!dir)
        return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir))
        count += std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0;
    ::closedir(dir);
    return count;
}

// The archive ends with the ZIP64 end record counting `items` and its locator, before the end
// record with saturated counts, and Info-ZIP finds it sound.
void expectZip64End(const QString& archive, quint64 items)
{
    const QByteArray bytes = readFile(archive);
    // Both records have a fixed size when the archive has no comment, so they are found by
    // counting back from the end of the file: the end record is the last 22 bytes, the locator the
    // 20 before it.
    constexpr int kEnd = 22;
    constexpr int kLocator = 20;
    ASSERT_GT(bytes.size(), kEnd + kLocator);
    const char* end = bytes.constData() + bytes.size() - kEnd;
    const char* locator = end - kLocator;
    ASSERT_EQ(field(end, 4), 0x06054b50u);
    // A saturated count tells the reader to take the real one from the ZIP64 record.
    EXPECT_EQ(field(end + 10, 2), 0xffffu) << "the 16-bit count is saturated";
    ASSERT_EQ(field(locator, 4), 0x07064b50u);
    const quint64 end64 = field(locator + 8, 8);
    // The offset comes from the file, so it is checked before it is used as a pointer. The record
    // is 56 bytes long, and the last field read below ends at byte 40.
    ASSERT_LT(end64 + 56, quint64(bytes.size()));
    const char* record = bytes.constData() + end64;
    ASSERT_EQ(field(record, 4), 0x06064b50u);
    EXPECT_EQ(field(record + 24, 8), items) << "items on this disk";
    EXPECT_EQ(field(record + 32, 8), items) << "items in all";
    // With -t unzip checks the contents of each item against its checksum, and it exits with 0
    // only when it found nothing to complain about.
    EXPECT_EQ(run("unzip", {"-tqq", archive}, QFileInfo(archive).absolutePath()), 0);
}

// A stored item whose sizes and place stand only in its ZIP64 fields, as an archiver writes a file
// of 4 GiB or more, with a ZIP64 end of the central directory.
QByteArray zip64Archive(const QByteArray& name, const QByteArray& contents)
{
    QByteArray out;
    // The reverse of field(): appends the lowest byte first. The comma operators below run the
    // calls from left to right, so the fields land in the order in which they are written here.
    const auto put = [&out](quint64 value, int width) {
        for (int i = 0; i < width; ++i)
            out.append(char((value >> (8 * i)) & 0xff));
    };
    const quint64 crc = crc32(0, reinterpret_cast<const Bytef*>(contents.constData()), uInt(contents.size()));
    const quint64 size = quint64(contents.size());
    put(0x04034b50, 4), put(45, 2), put(0, 2), put(0, 2), put(0, 2), put(0x21, 2), put(crc, 4);
    // Sizes of 0xffffffff send the reader to the extra field. That is 20 bytes long: 2 for its
    // tag, 2 for its length and 8 for each of the two sizes, which are equal because the contents
    // are stored.
    put(0xffffffff, 4), put(0xffffffff, 4), put(quint64(name.size()), 2), put(20, 2);
    out += name;
    put(1, 2), put(16, 2), put(size, 8), put(size, 8);
    out += contents;
    // The central directory starts here; its offset and its length go into the end records.
    const quint64 central = quint64(out.size());
    put(0x02014b50, 4), put((3 << 8) | 45, 2), put(45, 2), put(0, 2), put(0, 2), put(0, 2), put(0x21, 2);
    // The extra field is 28 bytes here, 8 more than in the local header, because the place of the
    // item is moved into it as well.
    put(crc, 4), put(0xffffffff, 4), put(0xffffffff, 4), put(quint64(name.size()), 2), put(28, 2), put(0, 2);
    put(0, 2), put(0, 2), put(quint64(0100644) << 16, 4), put(0xffffffff, 4);
    out += name;
    // The final 0 is that place: the local header is the first thing in the archive.
    put(1, 2), put(24, 2), put(size, 8), put(size, 8), put(0, 8);
    const quint64 centralSize = quint64(out.size()) - central;
    const quint64 end64 = quint64(out.size());
    // The 44 is the length of the record without its first 12 bytes, the signature and this length
    // itself: 56 - 12.
    put(0x06064b50, 4), put(44, 8), put(45, 2), put(45, 2), put(0, 4), put(0, 4), put(1, 8), put(1, 8);
    put(centralSize, 8), put(central, 8);
    // The locator points at the ZIP64 record by its offset from the start of the archive, which
    // expectZip64End() reads at byte 8.
    put(0x07064b50, 4), put(0, 4), put(end64, 8), put(1, 4);
    put(0x06054b50, 4), put(0, 2), put(0, 2), put(1, 2), put(1, 2), put(centralSize, 4), put(central, 4), put(0, 2);
    return out;
}

// Each test gets a fresh page and a fresh folder, which QTemporaryDir removes with its contents at
// the end. Paths given to path() are relative to that folder.
class Compression : public ::testing::Test
{
protected:
    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    ScriptPage::Settled compress(const QString& src, const QString& dest, int timeoutMs = 10000)
    {
        return m_page.await(m_page.call("Tools.compress", {QJsonObject{{"src_path", src}, {"dest_path", dest}}}),
                            timeoutMs);
    }
    ScriptPage::Settled decompress(const QString& src, const QString& dest, int timeoutMs = 10000)
    {
        return m_page.await(m_page.call("Tools.decompress", {QJsonObject{{"src_path", src}, {"dest_path", dest}}}),
                            timeoutMs);
    }
    // For the packing of many items, which takes seconds.
    static constexpr int kSlowMs = 50000;

    ScriptPage m_page;
    QTemporaryDir m_dir;
};

const QString kUnicodeName = QString::fromUtf8("r\xc3\xa9sum\xc3\xa9 \xe4\xbd\xa0\xe5\xa5\xbd.txt");

void makeSampleTree(const QString& root)
{
    // One item for each case of interest: plain text, a name beyond ASCII, an empty file, nested
    // folders, a hidden file and an empty folder, which can only survive as an item of its own.
    writeFile(root + "/a.txt", "alpha\n");
    writeFile(root + "/" + kUnicodeName, QByteArray(100000, 'u'));
    writeFile(root + "/empty.bin", "");
    writeFile(root + "/sub/deeper/b.txt", "beta\n");
    writeFile(root + "/.hidden", "secret");
    QDir().mkpath(root + "/e");
}

} // namespace

TEST_F(Compression, ChecksItsOptionsAtOnce)
{
    QDir().mkpath(path("src"));
    const struct
    {
        QJsonValue options;
        QJsonObject answer;
    } cases[] = {
        {"not an object", failed(1, "wrong parameters.")},
        {QJsonObject{{"dest_path", path("a.zip")}}, failed(1, "missing required parameters.")},
        {QJsonObject{{"src_path", path("src")}}, failed(1, "missing required parameters.")},
        {QJsonObject{{"src_path", path("src")}, {"dest_path", "../rel/a.zip"}}, failed(1, "illegal path")},
        {QJsonObject{{"src_path", path("nothing")}, {"dest_path", path("a.zip")}},
         failed(1, "File in src_path does not exists.")},
        // In order: the target is checked before the source is looked for.
        {QJsonObject{{"dest_path", "rel/a.zip"}}, failed(1, "missing required parameters.")},
        {QJsonObject{{"src_path", path("nothing")}, {"dest_path", "rel/a.zip"}}, failed(1, "illegal path")},
    };
    // These refusals are the return value of the call itself, so the answer is compared directly
    // and nothing is awaited.
    for (const auto& c : cases)
        EXPECT_EQ(m_page.call("Tools.compress", {c.options}), c.answer) << c.answer["msg"].toString().toStdString();
    EXPECT_EQ(m_page.call("Tools.decompress", {QJsonObject{{"src_path", path("none.zip")}, {"dest_path", path("x")}}}),
              failed(1, "File in src_path does not exists."));
    EXPECT_FALSE(QFile::exists(path("a.zip")));
}

TEST_F(Compression, TargetsAreUsedAsTheirCheckNormalisedThem)
{
    writeFile(path("src/a.txt"), "a");
    qputenv("DZ_PACK_TARGET", QFile::encodeName(path("expanded")));
    QDir().mkpath(path("expanded"));
    ASSERT_TRUE(compress(path("src"), "%DZ_PACK_TARGET%/a.zip").fulfilled);
    EXPECT_TRUE(QFile::exists(path("expanded/a.zip")));
    // The variable holds an absolute path, and what counts is the path after expansion and
    // clean-up: the folder "out" inside "expanded". Used as passed, the text would not lead there.
    ASSERT_TRUE(decompress(path("expanded/a.zip"), "../%DZ_PACK_TARGET%/./out").fulfilled);
    EXPECT_EQ(readFile(path("expanded/out/a.txt")), "a");
    qunsetenv("DZ_PACK_TARGET");
}

TEST_F(Compression, RoundTripsWithInfoZip)
{
    makeSampleTree(path("src"));
    const auto packed = compress(path("src"), path("out.zip"));
    ASSERT_TRUE(packed.fulfilled) << packed.value.toString().toStdString();
    EXPECT_EQ(packed.value, "success");

    // Info-ZIP reads our archive back: same files, same bytes, the empty folder, no hidden file.
    QDir().mkpath(path("by-unzip"));
    ASSERT_EQ(run("unzip", {"-q", path("out.zip"), "-d", path("by-unzip")}, path(".")), 0);
    auto expected = snapshot(path("src"));
    // Our packing leaves hidden files out, so the expected tree is the source without this one.
    expected.remove(".hidden");
    EXPECT_EQ(snapshot(path("by-unzip")), expected);

    // And we read Info-ZIP's: into a folder that does not exist yet.
    ASSERT_EQ(run("zip", {"-qr", path("by-zip.zip"), "."}, path("src")), 0);
    const auto unpacked = decompress(path("by-zip.zip"), path("from-zip"));
    ASSERT_TRUE(unpacked.fulfilled);
    // Info-ZIP packs hidden files too, so this time .hidden has to come back and the trees are
    // compared whole.
    EXPECT_EQ(snapshot(path("from-zip")), snapshot(path("src")));

    // A second extraction into the same folder overwrites.
    writeFile(path("from-zip/a.txt"), "changed");
    // This archive is the one compress() made, so the changed file has to return to its first
    // contents.
    ASSERT_TRUE(decompress(path("out.zip"), path("from-zip")).fulfilled);
    EXPECT_EQ(readFile(path("from-zip/a.txt")), "alpha\n");
}

TEST_F(Compression, ReadsSizesAndPlacesFromZip64Fields)
{
    writeFile(path("zip64.zip"), zip64Archive("big.bin", "contents of a large file"));
    // Info-ZIP confirms the hand-built archive first, so that a failure after this points to our
    // reader and not to the input.
    ASSERT_EQ(run("unzip", {"-tq", path("zip64.zip")}, path(".")), 0);
    ASSERT_TRUE(decompress(path("zip64.zip"), path("out")).fulfilled);
    EXPECT_EQ(snapshot(path("out")), (QMap<QString, QByteArray>{{"big.bin", "contents of a large file"}}));
}

// More items than the end record's 16-bit count can hold: the archive ends with the ZIP64 end
// record and its locator, and both Info-ZIP and the kit read every item back. The items are made
// and checked with plain calls, which take a fraction of the time that Qt's would.
TEST_F(Compression, ManyItemsTakeZip64EndRecords)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP()
        << "65,536 files take minutes to pack and unpack under the sanitizers; the kit's test below runs there";
#endif
    constexpr int kFolders = 256;
    constexpr int kFilesEach = 255;
    // Folders count as items too: 256 + 256 * 255 = 65,536, one more than the 65,535 that 16 bits
    // can hold.
    constexpr quint64 kItems = kFolders + kFolders * kFilesEach; // 65,536
    // Each file holds its own name, "folder/file".
    char name[16];
    // Writes into the shared buffer, so each call replaces the name before it, and returns the
    // length without the terminator. A negative file number gives the folder alone. The longest
    // name, "255/254", takes 8 of the 16 bytes.
    const auto nameOf = [&name](int folder, int file) {
        return file < 0 ? std::snprintf(name, sizeof name, "%d", folder)
                        : std::snprintf(name, sizeof name, "%d/%d", folder, file);
    };
    ASSERT_TRUE(QDir().mkpath(path("src")));
    const int src = ::open(QFile::encodeName(path("src")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(src, 0);
    for (int f = 0; f < kFolders; ++f) {
        nameOf(f, -1);
        ASSERT_EQ(::mkdirat(src, name, 0755), 0);
        for (int i = 0; i < kFilesEach; ++i) {
            const int length = nameOf(f, i);
            // O_EXCL makes a name that was already used fail here instead of quietly lowering the
            // number of items.
            const int fd = ::openat(src, name, O_WRONLY | O_CREAT | O_EXCL, 0644);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::write(fd, name, size_t(length)), length);
            ::close(fd);
        }
    }
    ::close(src);
    ASSERT_TRUE(compress(path("src"), path("many.zip"), kSlowMs).fulfilled);

    expectZip64End(path("many.zip"), kItems);
    ASSERT_TRUE(decompress(path("many.zip"), path("out"), kSlowMs).fulfilled);
    const int out = ::open(QFile::encodeName(path("out")).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(out, 0);
    // Opening "." gives entryCount() a descriptor of its own to close, so `out` stays usable for
    // the loop below.
    EXPECT_EQ(entryCount(out, "."), kFolders);
    int whole = 0;
    for (int f = 0; f < kFolders; ++f) {
        nameOf(f, -1);
        EXPECT_EQ(entryCount(out, name), kFilesEach) << name;
        for (int i = 0; i < kFilesEach; ++i) {
            const int length = nameOf(f, i);
            char read[sizeof name];
            const int fd = ::openat(out, name, O_RDONLY);
            // The buffer is larger than any name, so a file with extra bytes shows by its length.
            // A file that cannot be opened gives -1, which equals no length and leaves it
            // uncounted.
            const ssize_t got = fd < 0 ? -1 : ::read(fd, read, sizeof read);
            if (fd >= 0)
                ::close(fd);
            whole += got == length && std::memcmp(read, name, size_t(length)) == 0;
        }
    }
    ::close(out);
    EXPECT_EQ(whole, kFolders * kFilesEach);
}

// The same in the kit alone, with folder items that need no files, so that it runs under the
// sanitizers too.
TEST(ZipKitWriting, ManyItemsTakeZip64EndRecords)
{
    QTemporaryDir dir;
    const QString archive = dir.filePath("folders.zip");
    constexpr int kItems = 0x10000;
    const int folder = ::open(QFile::encodeName(dir.path()).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // The folder's descriptor is closed before the first item is added, so the writer has to
    // manage without it from then on.
    const zipkit::Handle writer = zipkit::createArchive(folder, QStringLiteral("folders.zip"), nullptr);
    ::close(folder);
    ASSERT_TRUE(writer);
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(zipkit::addFolder(writer, QString::number(i)), zipkit::Ok);
    ASSERT_EQ(zipkit::closeArchive(writer), zipkit::Ok);
    expectZip64End(archive, kItems);

    const zipkit::Handle reader = zipkit::openArchive(archive, nullptr);
    ASSERT_TRUE(reader);
    zipkit::ItemRecord item;
    // Index -1 asks for the archive itself, and the number of items comes back in the index field.
    EXPECT_EQ(zipkit::getItem(reader, -1, &item), zipkit::Ok);
    EXPECT_EQ(item.index, kItems);
    // Items are numbered from 0 in the order they were added, so the last one, 65,535, carries its
    // own number as its name.
    EXPECT_EQ(zipkit::getItem(reader, kItems - 1, &item), zipkit::Ok);
    EXPECT_EQ(QString::fromUtf16(item.name), QString::number(kItems - 1));
    zipkit::closeArchive(reader);
}

// The record would cut such a name at its NUL: ".//./..\0" would come out as "..", "a\0/b" as "a".
TEST_F(Compression, ItemNamesHoldingANulAreRefused)
{
    // The lengths are spelled out because a QByteArray made from the bare literal would end at the
    // first NUL. They count the NULs in: 7 + 2 = 9 for the first name, and 7 for the second.
    for (const QByteArray& name : {QByteArray(".//./..\0\0", 9), QByteArray("a\0/../b", 7)}) {
        writeFile(path("nul.zip"), zip64Archive(name, "n"));
        const zipkit::Handle archive = zipkit::openArchive(path("nul.zip"), nullptr);
        ASSERT_TRUE(archive);
        zipkit::ItemRecord item;
        // The archive as such opens; it is the reading of the item that has to report the name.
        EXPECT_EQ(zipkit::getItem(archive, 0, &item), zipkit::BadName) << name.toHex().constData();
        zipkit::closeArchive(archive);
        EXPECT_FALSE(decompress(path("nul.zip"), path("out")).fulfilled) << name.toHex().constData();
        // The snapshot is empty both for an empty folder and for one that was never made, so
        // either passes.
        EXPECT_EQ(snapshot(path("out")), (QMap<QString, QByteArray>{})) << name.toHex().constData();
    }
}

TEST_F(Compression, ArchiveBehindAProgram)
{
    writeFile(path("src/a.txt"), "alpha");
    ASSERT_TRUE(compress(path("src"), path("plain.zip")).fulfilled);
    // The offsets inside the archive still count from its old start, so an item recorded at 0 now
    // lies at 5000. The reader has to work out that shift.
    writeFile(path("stub.zip"), QByteArray(5000, '\x90') + readFile(path("plain.zip")));
    ASSERT_TRUE(decompress(path("stub.zip"), path("out")).fulfilled);
    EXPECT_EQ(snapshot(path("out")), (QMap<QString, QByteArray>{{"a.txt", "alpha"}}));
}

TEST_F(Compression, EmptyDeflatedItemWithoutBytes)
{
    zipFile zip = zipOpen64(QFile::encodeName(path("empty.zip")).constData(), APPEND_STATUS_CREATE);
    ASSERT_TRUE(zip);
    zip_fileinfo info{};
    // The 1 after the level selects raw mode, in which minizip takes the data as already deflated.
    // None is written, so the item is marked as deflated yet lacks even the closing block that an
    // empty deflate stream has.
    ASSERT_EQ(zipOpenNewFileInZip4_64(zip, "empty.txt", &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 0, 1,
                                      -MAX_WBITS, 8, Z_DEFAULT_STRATEGY, nullptr, 0, 20, 0, 0),
              ZIP_OK);
    // In raw mode the caller supplies the uncompressed size and the checksum, and both are 0 for
    // no contents.
    ASSERT_EQ(zipCloseFileInZipRaw64(zip, 0, 0), ZIP_OK);
    ASSERT_EQ(zipClose(zip, nullptr), ZIP_OK);
    ASSERT_TRUE(decompress(path("empty.zip"), path("out")).fulfilled);
    EXPECT_EQ(snapshot(path("out")), (QMap<QString, QByteArray>{{"empty.txt", ""}}));
}

TEST_F(Compression, FailedPackingKeepsTheArchiveThatWasThere)
{
    writeFile(path("good/a.txt"), "a");
    ASSERT_TRUE(compress(path("good"), path("out.zip")).fulfilled);
    const QByteArray before = readFile(path("out.zip"));

    // A file that cannot be read, midway through the walk.
    writeFile(path("bad/a.txt"), "a");
    // This file can be opened, but a read at its start fails because nothing is mapped at address
    // 0. Unlike missing permissions, that stops root as well.
    ASSERT_TRUE(QFile::link("/proc/self/mem", path("bad/z-unreadable")));
    const auto failedPack = compress(path("bad"), path("out.zip"));
    EXPECT_FALSE(failedPack.fulfilled);
    EXPECT_EQ(failedPack.value, "error");
    EXPECT_EQ(readFile(path("out.zip")), before);
    // Nothing is left beside it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"out.zip"});
}

TEST_F(Compression, ArchiveThatCannotBeWrittenRejects)
{
    writeFile(path("src/a.txt"), "a");
    ASSERT_TRUE(compress(path("src"), path("out.zip")).fulfilled);
    const QByteArray before = readFile(path("out.zip"));
    QByteArray noise(1 << 20, '\0');
    // Noise does not deflate, so the archive stays near a mebibyte and meets the 64 KiB limit
    // while data is written. The fixed seed keeps the input the same on each run.
    QRandomGenerator(42).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    writeFile(path("src/noise.bin"), noise);

    ASSERT_TRUE(compress(path("src"), path("probe.zip")).fulfilled);
    // The size of a complete archive of the same folder gives the second limit. At 20 bytes less,
    // the 22-byte end record no longer fits.
    const qint64 whole = QFileInfo(path("probe.zip")).size();

    // As on a full disk: the file cannot grow past a limit. The first limit stops the data; the
    // second only the end of the archive, written when it is closed.
    for (const qint64 limit : {qint64(64 * 1024), whole - 20}) {
        rlimit old{};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
        // By default this signal ends the process. Once it is ignored, a write past the limit
        // fails with an error that the packing can report.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // Only the soft limit is lowered, because an unprivileged process could not raise the hard
        // one again.
        small.rlim_cur = rlim_t(limit);
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        const auto packed = compress(path("src"), path("out.zip"));
        // The limit holds for the whole process, so it is lifted before anything is checked or
        // printed.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        EXPECT_FALSE(packed.fulfilled) << limit;
        EXPECT_EQ(packed.value, "error") << limit;
        EXPECT_EQ(readFile(path("out.zip")), before) << limit;
    }
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"out.zip", "probe.zip"}));
}

// A folder that cannot be listed fails the packing. Permissions do not stop root, so the walk
// runs in a child process as an unprivileged user.
TEST(CompressionWalk, FolderThatCannotBeListedFails)
{
    QTemporaryDir dir;
    // QTemporaryDir makes its folder accessible to the owner alone, and the child, running as
    // another user, has to get through it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    writeFile(dir.filePath("src/a.txt"), "a");
    writeFile(dir.filePath("src/locked/b.txt"), "b");
    QDir().mkpath(dir.filePath("out"));
    // Anyone may write here, so if no archive appears, the locked folder is the reason and not the
    // place of the archive.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("out")).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("src/locked")).constData(), 0), 0);
    const QString archive = dir.filePath("out/a.zip");

    const pid_t child = ::fork();
    // The child leaves through _exit() alone, so it runs no destructors or exit handlers copied
    // from the parent; those would remove the temporary folder and go on with the tests.
    if (child == 0) {
        constexpr uid_t kNobody = 65534;
        // The group goes first, since the right to change it is lost with the user id. Exit code 3
        // keeps a failure to switch apart from the 1 that the test expects.
        if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
            ::_exit(3);
        ::_exit(compressFolder(archive, dir.filePath("src")) ? 0 : 1);
    }
    int status = 0;
    // Once the child has ended, the folder gets its permissions back ahead of the checks below, so
    // that the temporary tree can be removed even when one of them fails.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ::chmod(QFile::encodeName(dir.filePath("src/locked")).constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_FALSE(QFile::exists(archive));
}

TEST_F(Compression, PackingFailuresReject)
{
    writeFile(path("only-hidden/.a"), "a");
    writeFile(path("src/a.txt"), "a");
    // Hidden files are left out, so nothing remains to pack; that counts as a failure and leaves
    // no archive behind.
    EXPECT_FALSE(compress(path("only-hidden"), path("hidden.zip")).fulfilled);
    EXPECT_FALSE(QFile::exists(path("hidden.zip")));
    EXPECT_FALSE(compress(path("src"), path("no-such-folder/a.zip")).fulfilled);
    // A folder already stands where the archive should go, and the failed packing must not replace
    // it.
    QDir().mkpath(path("dir.zip"));
    EXPECT_FALSE(compress(path("src"), path("dir.zip")).fulfilled);
    EXPECT_TRUE(QFileInfo(path("dir.zip")).isDir());
}

TEST_F(Compression, WalkLeavesOutItsArchiveAndLinksBackUp)
{
    writeFile(path("src/a.txt"), "a");
    writeFile(path("src/sub/b.txt"), "b");
    // The link leads from src/sub back to src, so a walk that followed it would go round in
    // circles.
    ASSERT_TRUE(QFile::link(path("src"), path("src/sub/up")));
    // The archive lands inside the folder it packs, twice: the second walk meets the first archive.
    ASSERT_TRUE(compress(path("src"), path("src/self.zip")).fulfilled);
    ASSERT_TRUE(compress(path("src"), path("src/self.zip")).fulfilled);
    ASSERT_TRUE(decompress(path("src/self.zip"), path("out")).fulfilled);
    const auto tree = snapshot(path("out"));
    // QMap keeps its keys sorted, so the list can be compared directly. Neither self.zip nor
    // sub/up may be in it.
    EXPECT_EQ(tree.keys(), (QStringList{"a.txt", "sub", "sub/b.txt"}));
}

TEST_F(Compression, HostileItemsLandInsideOrFail)
{
    QDir().mkpath(path("target"));
    QDir().mkpath(path("outside"));
    // If the link were followed, the item "escape/s.txt" would be written to the folder outside
    // the target.
    ASSERT_TRUE(QFile::link(path("outside"), path("target/escape")));
    // The expected paths show that parent steps are dropped and not resolved: the item with the
    // drive comes out as win/r.txt, where resolving its steps would have climbed out of the
    // target. Backslashes separate folders as slashes do, and the drive and a leading slash are
    // dropped too.
    const struct
    {
        const char* label;
        std::vector<RawItem> items;
        bool fulfilled;
        QStringList inside; // new paths below the target
    } cases[] = {
        {"parent steps", {{"../../p.txt", "p"}}, true, {"p.txt"}},
        {"absolute", {{"/abs/q.txt", "q"}}, true, {"abs", "abs/q.txt"}},
        {"drive and backslashes", {{"C:\\win\\..\\..\\r.txt", "r"}}, true, {"win", "win/r.txt"}},
        {"a link item", {{"link", "/etc/passwd", 0120777}}, false, {}},
        {"through a link already there", {{"escape/s.txt", "s"}}, false, {}},
    };
    for (const auto& c : cases) {
        const QString archive = path(QString("%1.zip").arg(c.label));
        writeRawZip(archive, c.items);
        // The link is there from the start, so only what a case adds is compared.
        const auto before = snapshot(path("target"));
        EXPECT_EQ(decompress(archive, path("target")).fulfilled, c.fulfilled) << c.label;
        QStringList added;
        for (const QString& key : snapshot(path("target")).keys()) {
            if (!before.contains(key))
                added.append(key);
        }
        EXPECT_EQ(added, c.inside) << c.label;
        EXPECT_TRUE(QDir(path("outside")).isEmpty()) << c.label;
        // This removes files only; the folders go in the two lines below, so that each case starts
        // from the same target.
        for (const QString& p : c.inside)
            QFile::remove(path("target/" + p));
        QDir(path("target/abs")).removeRecursively();
        QDir(path("target/win")).removeRecursively();
    }
    // Had the steps of "win/../../r.txt" been followed from the target, the file would have landed
    // here.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).filter(".txt"), QStringList{});
}

TEST_F(Compression, DamagedArchivesFailWithoutDestroyingFiles)
{
    QDir().mkpath(path("target"));
    writeFile(path("target/x.txt"), "old");
    // Stored, so that the bytes can be changed in place.
    writeRawZip(path("crc.zip"), {{"x.txt", "new contents"}});
    QByteArray bytes = readFile(path("crc.zip"));
    // Both texts have the same length, so the offsets and sizes stay right and only the recorded
    // checksum no longer fits.
    bytes.replace("new contents", "NEW CONTENTS");
    writeFile(path("crc.zip"), bytes);
    // The local header takes 30 bytes and the name 5, so the cut leaves 5 bytes of contents and no
    // central directory.
    writeFile(path("cut.zip"), readFile(path("crc.zip")).left(40));
    writeFile(path("text.zip"), "this is no archive");

    for (const char* name : {"crc.zip", "cut.zip", "text.zip"}) {
        const auto result = decompress(path(name), path("target"));
        EXPECT_FALSE(result.fulfilled) << name;
        EXPECT_EQ(result.value, "error") << name;
        // The old file may not be touched before the new contents have proved whole, and no
        // partial file may stay beside it.
        EXPECT_EQ(snapshot(path("target")), (QMap<QString, QByteArray>{{"x.txt", "old"}})) << name;
    }
    // A folder is no archive either.
    EXPECT_FALSE(decompress(path("target"), path("elsewhere")).fulfilled);
}

TEST_F(Compression, ItemsBoundForForbiddenPlacesFail)
{
    // The autostart folder below a permitted configuration folder.
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path("config")));
    QDir().mkpath(path("config"));
    // The first item is harmless, so the refusal has to come from looking at each item's own place
    // and not just at the target folder.
    writeRawZip(path("autostart.zip"), {{"fine.txt", "ok"}, {"autostart/evil.desktop", "[Desktop Entry]"}});
    EXPECT_FALSE(decompress(path("autostart.zip"), path("config")).fulfilled);
    EXPECT_FALSE(QFile::exists(path("config/autostart/evil.desktop")));
    qputenv("XDG_CONFIG_HOME", config);
}

TEST_F(Compression, TargetTooLongForTheKitRejects)
{
    writeFile(path("src/a.txt"), "a");
    ASSERT_TRUE(compress(path("src"), path("a.zip")).fulfilled);
    // The kit holds the folder with a separator and a terminator in 260 units.
    const auto target = [&](int length) { return path(QString(length - m_dir.path().size() - 1, 'd')); };
    // 258 units, a separator and a terminator make exactly 260. With a temporary folder of 20
    // characters, the lambda appends a separator and 237 letters to reach 258.
    EXPECT_TRUE(decompress(path("a.zip"), target(258)).fulfilled);
    EXPECT_EQ(readFile(target(258) + "/a.txt"), "a");
    // 259 is the first length that no longer fits with both additions; 261 is too long even
    // without them.
    for (const int length : {259, 261}) {
        EXPECT_FALSE(decompress(path("a.zip"), target(length)).fulfilled) << length;
        // The refusal has to come before the target folder is made.
        EXPECT_FALSE(QFile::exists(target(length))) << length;
    }
}
