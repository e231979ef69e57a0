#include "scriptpage.h"
#include "services/pathchecks.h"

#include "dorodaz/plugins/kpluginconfig.h"
#include "dorodaz/profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A profile of its own, and a scratch folder outside it.
struct PathChecks : ::testing::Test
{
    PathChecks() { dorodaz::KProfile::open(profile.path()); }

    QTemporaryDir profile;
    QTemporaryDir scratch;
};

} // namespace

TEST_F(PathChecks, LegalityTable)
{
    qputenv("DZ_TEST_DIR", scratch.path().toUtf8());
    // As many parent steps as the scratch folder lies deep, and one more, reach the root wherever
    // the temporary folder is.
    const QString up = QStringLiteral("/..").repeated(scratch.path().count('/') + 1);
    qputenv("DZ_EMPTY", "");
    qunsetenv("DZ_UNSET");
    const struct
    {
        QString path;
        bool legal;
        QString normalized; // when legal
    } cases[] = {
        {"../../name", false, {}},
        {"a/../../b", false, {}},
        {"plain", false, {}},
        {"%DZ_TEST_DIR%/x", true, scratch.path() + "/x"},
        // The variable part is greedy: everything between the first and the last "%".
        {"%DZ_TEST_DIR%/x%", false, {}},
        // Unset and empty variables are the empty text, and the relative rule decides the rest.
        {"%DZ_UNSET%" + scratch.path() + "/u", true, scratch.path() + "/u"},
        {"%DZ_EMPTY%" + scratch.path() + "/e", true, scratch.path() + "/e"},
        {"%%" + scratch.path(), true, scratch.path()},
        {"%DZ_UNSET%relative", false, {}},
        {"%DZ_UNSET%/etc/x", false, {}},
        // Absolute paths keep their form.
        {scratch.path() + "/a/./b", true, scratch.path() + "/a/./b"},
        {"/", false, {}},
        {QDir::homePath(), false, {}},
        {"/etc/passwd", false, {}},
        {"/usr/share/x", false, {}},
        {QDir::homePath() + "/.ssh/id", false, {}},
        {scratch.path() + up + "/etc/x", false, {}},
        {profile.path() + "/registry.json", false, {}},
        {profile.path() + "/data/page/x.txt", true, profile.path() + "/data/page/x.txt"},
        {profile.path() + "/data/../logs/host.log", false, {}},
        {kpluginconfig::pluginPoolDir() + "/../../download/x", false, {}},
    };
    for (const auto& c : cases) {
        QString normalized = "untouched";
        EXPECT_EQ(isLegalPath(c.path, normalized), c.legal) << c.path.toStdString();
        if (c.legal) {
            EXPECT_EQ(normalized, c.normalized) << c.path.toStdString();
        }
    }
    QString untouched = "kept";
    EXPECT_FALSE(isLegalPath({}, untouched));
    EXPECT_EQ(untouched, "kept");
}

TEST_F(PathChecks, ALinkIntoAForbiddenFolderIsRefused)
{
    const QString link = scratch.path() + "/etc-link";
    ASSERT_TRUE(QFile::link("/etc", link));
    QString normalized;
    // The link itself is the place a write reaches: it is replaced, not written through.
    EXPECT_TRUE(isLegalPath(link, normalized));
    EXPECT_FALSE(isLegalPath(link + "/new/file", normalized));
    ASSERT_TRUE(QFile::link(profile.path(), scratch.path() + "/profile-link"));
    EXPECT_FALSE(isLegalPath(scratch.path() + "/profile-link/logs", normalized));
    EXPECT_TRUE(isLegalPath(scratch.path() + "/profile-link/data/ok", normalized));
}

TEST_F(PathChecks, InPlace)
{
    QString path = "../" + scratch.path().mid(1) + "/x";
    // One parent step off a relative path that names a folder below the root stays relative.
    EXPECT_FALSE(isLegalPath(path, path));
    path = scratch.path() + "/y";
    EXPECT_TRUE(isLegalPath(path, path));
    EXPECT_EQ(path, scratch.path() + "/y");
}

TEST_F(PathChecks, PluginPool)
{
    const QString pool = kpluginconfig::pluginPoolDir();
    ASSERT_FALSE(pool.isEmpty());
    EXPECT_TRUE(isInPluginPoolDir(pool));
    EXPECT_TRUE(isInPluginPoolDir(pool + "/"));
    EXPECT_TRUE(isInPluginPoolDir(pool.toUpper()));
    EXPECT_TRUE(isInPluginPoolDir("  " + pool + "/plugin/file  "));
    EXPECT_FALSE(isInPluginPoolDir(pool + "64"));
    EXPECT_FALSE(isInPluginPoolDir(scratch.path()));
}

TEST_F(PathChecks, CheckDirPath)
{
    QFile file(scratch.path() + "/f.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QString error;
    QString path = scratch.path() + "/f.txt";
    EXPECT_FALSE(checkDirPath(path, error));
    EXPECT_EQ(error, scratch.path() + "/f.txt is not dir");
    path.clear();
    EXPECT_FALSE(checkDirPath(path, error));
    EXPECT_EQ(error, " is not existed");
    path = scratch.path();
    error = "kept";
    EXPECT_TRUE(checkDirPath(path, error));
    EXPECT_EQ(error, "kept");
}

// The gate walks a path as the kernel does and acts where it judged.
TEST_F(PathChecks, TheGateReachesWhatTheKernelReaches)
{
    const QString s = scratch.path();
    ASSERT_TRUE(QDir().mkpath(s + "/a/b") && QDir().mkpath(s + "/other"));
    ASSERT_TRUE(QFile::link(s + "/a/b", s + "/hop"));
    ASSERT_TRUE(QFile::link("b", s + "/a/relative"));
    ASSERT_TRUE(QFile::link(s + "/missing.txt", s + "/dangling"));
    ASSERT_TRUE(QFile::link(s + "/loop", s + "/loop"));
    const struct
    {
        QString path;
        QString place; // empty: not reachable
    } cases[] = {
        {s + "/hop/../x", s + "/a/x"},          // the link first, then its parent
        {s + "/a/relative/../y", s + "/a/y"},   // a relative link, from its own folder
        {s + "\\a\\b\\z", s + "/a/b/z"},        // "\" separates
        {s + "/dangling", s + "/dangling"},     // a link at the end is the place itself
        {s + "/new/deeper/../n", s + "/new/n"}, // below a missing folder, plain text
        {s + "/hop/..", s + "/a"},              // a folder reached through a link
        {s + "/loop/x", {}},
        {"relative/path", {}},
    };
    for (const auto& c : cases) {
        qmr::gate::Place place;
        EXPECT_EQ(qmr::gate::reach(c.path, place) ? place.path() : QString(), c.place) << c.path.toStdString();
    }
}

TEST_F(PathChecks, AFolderSwappedForALinkAfterTheJudgementChangesNothing)
{
    const QString s = scratch.path();
    ASSERT_TRUE(QDir().mkpath(s + "/judged") && QDir().mkpath(s + "/elsewhere"));
    qmr::gate::Place place;
    ASSERT_TRUE(reachLegalPath(s + "/judged/file.txt", place));
    ASSERT_TRUE(QDir().rename(s + "/judged", s + "/held"));
    ASSERT_TRUE(QFile::link(s + "/elsewhere", s + "/judged"));
    const qmr::gate::Opened out(place.openForWrite(O_CREAT | O_EXCL));
    ASSERT_TRUE(out.isValid());
    EXPECT_TRUE(QFile::exists(s + "/held/file.txt"));
    EXPECT_FALSE(QFile::exists(s + "/elsewhere/file.txt"));
}

TEST_F(PathChecks, OnlyRegularFilesAreOpened)
{
    const QString s = scratch.path();
    ASSERT_EQ(::mkfifo(QFile::encodeName(s + "/pipe").constData(), 0600), 0);
    QFile file(s + "/f");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    ASSERT_TRUE(QFile::link(s + "/pipe", s + "/to-pipe"));
    for (const QString& path : {s + "/pipe", s + "/to-pipe", s, QString("/dev/zero"), s + "/missing"}) {
        EXPECT_FALSE(qmr::gate::Opened(qmr::gate::openToRead(path)).isValid()) << path.toStdString();
        qmr::gate::Place place;
        ASSERT_TRUE(qmr::gate::reach(path, place));
        if (path != s + "/missing" && path != s + "/to-pipe") {
            EXPECT_FALSE(qmr::gate::Opened(place.openForWrite(O_CREAT)).isValid()) << path.toStdString();
        }
    }
    EXPECT_TRUE(qmr::gate::Opened(qmr::gate::openToRead(s + "/f")).isValid());
    // A write at a link to a pipe replaces the link.
    qmr::gate::Place link;
    ASSERT_TRUE(qmr::gate::reach(s + "/to-pipe", link));
    EXPECT_TRUE(qmr::gate::Opened(link.openForWrite(O_CREAT)).isValid());
    EXPECT_TRUE(QFileInfo(s + "/to-pipe").isFile() && !QFileInfo(s + "/to-pipe").isSymLink());
}

// writeWhole puts a whole new file in the place's stead at the moment it writes: a link that
// appeared at the name since the judgement is replaced, never followed.
TEST_F(PathChecks, AWholeWriteReplacesALinkThatCameLater)
{
    QTemporaryDir root;
    const QString victim = root.path() + "/victim";
    ASSERT_TRUE(QFile(victim).open(QIODevice::WriteOnly));
    qmr::gate::Place place;
    ASSERT_TRUE(qmr::gate::reach(root.path() + "/s.ini", place));
    ASSERT_TRUE(QFile::link(victim, root.path() + "/s.ini"));
    ASSERT_TRUE(qmr::gate::writeWhole(place, "new\n", 0600));
    EXPECT_EQ(QFileInfo(victim).size(), 0) << "the link was followed";
    QFile written(root.path() + "/s.ini");
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "new\n");
    EXPECT_FALSE(QFileInfo(root.path() + "/s.ini").isSymLink());
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// On a full disk writeWhole fails and the earlier file stays whole, with nothing left beside it.
TEST_F(PathChecks, AWholeWriteOnAFullDiskKeepsTheEarlierFile)
{
    QTemporaryDir root;
    const QByteArray folder = QFile::encodeName(root.path());
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (not root?): the full disk is not tried";
    {
        qmr::gate::Place place;
        ASSERT_TRUE(qmr::gate::reach(root.path() + "/f", place));
        const QByteArray first(150000, 'a');
        ASSERT_TRUE(qmr::gate::writeWhole(place, first));
        errno = 0;
        EXPECT_FALSE(qmr::gate::writeWhole(place, QByteArray(200000, 'b')));
        EXPECT_EQ(errno, ENOSPC);
        QFile file(root.path() + "/f");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), first);
        EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    }
    ::umount(folder.constData());
}

// A new file beside a place takes the place only when it is put there, and then replaces a link
// there without following it; one that is never put there leaves nothing behind.
TEST_F(PathChecks, ANewFileTakesThePlaceOnlyWhenPutThere)
{
    const QString s = scratch.path();
    QFile victim(s + "/victim.txt");
    ASSERT_TRUE(victim.open(QIODevice::WriteOnly) && victim.write("kept") == 4);
    victim.close();
    qmr::gate::Place place;
    ASSERT_TRUE(qmr::gate::reach(s + "/target", place));
    {
        qmr::gate::NewFile dropped(place);
        ASSERT_TRUE(dropped.isValid());
        ASSERT_EQ(::write(dropped.fd(), "x", 1), 1);
    }
    EXPECT_EQ(QDir(s).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"victim.txt"});

    qmr::gate::NewFile file(place);
    ASSERT_TRUE(file.isValid());
    ASSERT_EQ(::write(file.fd(), "new", 3), 3);
    ASSERT_TRUE(QFile::link(s + "/victim.txt", s + "/target")); // swapped in while it is written
    ASSERT_TRUE(file.putInPlace());
    EXPECT_FALSE(QFileInfo(s + "/target").isSymLink());
    QFile target(s + "/target");
    ASSERT_TRUE(target.open(QIODevice::ReadOnly));
    EXPECT_EQ(target.readAll(), "new");
    ASSERT_TRUE(victim.open(QIODevice::ReadOnly));
    EXPECT_EQ(victim.readAll(), "kept");

    ASSERT_TRUE(QDir().mkpath(s + "/folder"));
    qmr::gate::Place folder;
    ASSERT_TRUE(qmr::gate::reach(s + "/folder", folder));
    EXPECT_FALSE(qmr::gate::NewFile(folder).isValid());
}
