// The whole-file writer on real files. The sync is the last word of the disk before the rename:
// this test program stands in for a disk whose sync fails, so that the writer is seen keeping the
// earlier file when it does.
#include "win32/wholefile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <cerrno>

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
std::atomic<int> g_syncFails{0}; // the errno the next syncs give, or 0 for the disk's own answer
}

// Found before the C library's by every library of this program.
extern "C" int fdatasync(int fd)
{
    if (const int error = g_syncFails.load()) {
        errno = error;
        return -1;
    }
    return int(::syscall(SYS_fdatasync, fd));
}

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(none)");
}

QStringList besides(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

struct SyncFails
{
    explicit SyncFails(int error) { g_syncFails = error; }
    ~SyncFails() { g_syncFails = 0; }
};

} // namespace

// Each way the writer can fail after the file is made keeps the earlier file as it was, leaves
// nothing beside it, and says why.
TEST(WholeFile, AFailedSyncKeepsTheEarlierFile)
{
    QTemporaryDir root;
    const QString path = root.filePath("apps.json");
    ASSERT_TRUE(win32::writeWholeFile(path, "first\n"));
    EXPECT_EQ(contents(path), "first\n");
    {
        const SyncFails fails(EIO);
        errno = 0;
        EXPECT_FALSE(win32::writeWholeFile(path, "second\n"));
        EXPECT_EQ(errno, EIO);
    }
    EXPECT_EQ(contents(path), "first\n");
    EXPECT_EQ(besides(root.path()), QStringList{"apps.json"});

    // A new file taken by hand is synced when it is put in place, whoever wrote it.
    win32::WholeFile file(::open(QFile::encodeName(root.path()).constData(), O_PATH | O_DIRECTORY), "apps.json");
    ASSERT_TRUE(file.isValid());
    ASSERT_TRUE(win32::writeAll(file.fd(), QByteArray("third\n")));
    {
        const SyncFails fails(ENOSPC);
        EXPECT_FALSE(file.putInPlace());
        EXPECT_EQ(errno, ENOSPC);
    }
    EXPECT_EQ(contents(path), "first\n");
    EXPECT_EQ(besides(root.path()), QStringList{"apps.json"});
}

// The mode is the one asked for; a link at the name is replaced and what it pointed to stays.
TEST(WholeFile, ReplacesALinkAndSetsTheMode)
{
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    ASSERT_TRUE(win32::writeWholeFile(outside, "outside\n", 0644));
    ASSERT_TRUE(QFile::link(outside, root.filePath("skin.json")));
    ASSERT_TRUE(win32::writeWholeFile(root.filePath("skin.json"), "skin\n"));
    EXPECT_EQ(contents(outside), "outside\n");
    EXPECT_FALSE(QFileInfo(root.filePath("skin.json")).isSymLink());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(root.filePath("skin.json")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_FALSE(win32::writeWholeFile(root.path(), "a folder\n"));
}

// On a disk filled to the last page, a write as small as a switch fails and the file stays.
TEST(WholeFile, AFullDiskKeepsTheEarlierFile)
{
    QTemporaryDir root;
    const QByteArray folder = QFile::encodeName(root.path());
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=200k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (not root?): the full disk is not tried";
    const QString path = root.filePath("switches.json");
    EXPECT_TRUE(win32::writeWholeFile(path, "{\"a\": true}\n"));
    QFile filler(root.filePath("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'f');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    EXPECT_FALSE(win32::writeWholeFile(path, "{\"a\": false}\n"));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(contents(path), "{\"a\": true}\n");
    EXPECT_EQ(besides(root.path()), (QStringList{"filler", "switches.json"}));
    ::umount(folder.constData());
}
