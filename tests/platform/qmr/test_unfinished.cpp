#include "dorodaz/profile.h"
#include "qmr/pathgate.h"
#include "qmr/unfinished.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class Unfinished : public ::testing::Test
{
protected:
    Unfinished() { dorodaz::KProfile::open(profile.path() + "/profile"); }
    QString at(const QString& name) const { return profile.path() + '/' + name; }
    QStringList notes() const { return QDir(at("profile/unfinished")).entryList(QDir::Files | QDir::Hidden); }

    // Notes `name` in `folder` and makes it there, in a process that then ends as a killed host would.
    void leftByAnEndedHost(const QString& folder, const QByteArray& name) const
    {
        const QByteArray path = QFile::encodeName(at(folder));
        const pid_t child = ::fork();
        if (child == 0) {
            const int held = ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            const bool noted = held >= 0 && qmr::gate::noteUnfinished(held, name);
            const int fd = ::openat(held, name.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
            ::_exit(noted && fd >= 0 && ::write(fd, "part", 4) == 4 ? 0 : 1);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    QTemporaryDir profile;
};

} // namespace

// The next start removes a file that an ended host noted, only while it is the file that host
// made: not one in another folder now at the same path, not a link at its name, and nothing
// that a running host noted.
TEST_F(Unfinished, AStartRemovesOnlyWhatAnEndedHostMadeAndNoted)
{
    for (const char* folder : {"a", "b", "c", "live"})
        ASSERT_TRUE(QDir().mkpath(at(folder)));
    leftByAnEndedHost("a", ".x.bin.1");
    leftByAnEndedHost("b", ".x.bin.2");
    leftByAnEndedHost("c", ".x.bin.3");
    // b is another folder now, with a file of that name the host did not make.
    ASSERT_TRUE(QDir().rename(at("b"), at("b.old")));
    ASSERT_TRUE(QDir().mkpath(at("b")));
    QFile other(at("b/.x.bin.2"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly) && other.write("mine") == 4);
    other.close();
    // c's file is a link to a file of the user's now.
    ASSERT_TRUE(QFile::remove(at("c/.x.bin.3")));
    QFile kept(at("kept"));
    ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
    kept.close();
    ASSERT_TRUE(QFile::link(at("kept"), at("c/.x.bin.3")));
    // This process is running: what it notes is its own.
    const int live = ::open(QFile::encodeName(at("live")).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(qmr::gate::noteUnfinished(live, ".x.bin.4"));
    QFile writing(at("live/.x.bin.4"));
    ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
    writing.close();
    ASSERT_EQ(notes().size(), 4);

    EXPECT_EQ(qmr::gate::removeUnfinished(), 1);
    EXPECT_FALSE(QFile::exists(at("a/.x.bin.1")));
    EXPECT_TRUE(QFile::exists(at("b/.x.bin.2")));
    EXPECT_TRUE(QFile::exists(at("b.old/.x.bin.2"))); // no longer where it was noted
    EXPECT_TRUE(QFileInfo(at("c/.x.bin.3")).isSymLink());
    EXPECT_TRUE(QFile::exists(at("kept")));
    EXPECT_TRUE(QFile::exists(at("live/.x.bin.4")));
    EXPECT_EQ(notes().size(), 1); // the running one's

    qmr::gate::clearUnfinished(live, ".x.bin.4");
    EXPECT_TRUE(notes().isEmpty());
    ::close(live);
}

// A new file that takes a while is noted from before it exists until it takes its name or goes.
TEST_F(Unfinished, ANotedNewFileIsNotedWhileItIsWritten)
{
    qmr::gate::Place place;
    ASSERT_TRUE(qmr::gate::reach(at("new.bin"), place));
    {
        qmr::gate::NewFile dropped(place, 0644, true);
        ASSERT_TRUE(dropped.isValid());
        EXPECT_EQ(notes().size(), 1);
    }
    EXPECT_TRUE(notes().isEmpty());
    qmr::gate::NewFile file(place, 0644, true);
    ASSERT_TRUE(file.isValid());
    EXPECT_EQ(notes().size(), 1);
    ASSERT_TRUE(file.putInPlace(false));
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_TRUE(QFile::exists(at("new.bin")));
    // Where something is now, a file put in place without replacing fails and goes.
    qmr::gate::NewFile second(place, 0644, true);
    ASSERT_TRUE(second.isValid());
    EXPECT_FALSE(second.putInPlace(false));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_TRUE(notes().isEmpty());
    EXPECT_EQ(QDir(profile.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"new.bin"});
}
