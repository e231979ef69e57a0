#include "scriptpage.h"
#include "services/pathchecks.h"

#include "dorodaz/plugins/kpluginconfig.h"
#include "dorodaz/profile.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        {scratch.path() + "/../../etc/x", false, {}},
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
