// Files of the profile that the host reads and writes back: one that does not hold what it
// should is kept aside, not replaced.

#include "dorodaz/profile.h"
#include "scriptpage.h"
#include "win32/winreg.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/mount.h>

namespace {

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The copies set aside beside `path`.
QStringList asides(const QString& path)
{
    const QFileInfo info(path);
    return QDir(info.path()).entryList({info.fileName() + ".damaged-*"}, QDir::AllEntries);
}

QList<QByteArray> logLines() { return contents(dorodaz::KProfile::filePath("logs/host.log")).split('\n'); }

} // namespace

TEST(ProfileFiles, WhatDoesNotParseAsTheKindAskedForIsKeptAside)
{
    ScriptPage page; // a fresh profile
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool array;
        bool damaged;
        QByteArray read; // what the reader gets, as compact JSON
    };
    const Case cases[] = {
        {"a trailing comma", R"({"tier": 20, "user": "u-1",})", false, true, "{}"},
        {"cut short", R"({"collected": ["translate")", false, true, "{}"},
        {"an array for an object", "[1, 2]", false, true, "{}"},
        {"an object for an array", R"({"a": 1})", true, true, "[]"},
        {"not JSON at all", "\x89PNG\r\n", false, true, "{}"},
        {"an object", R"({"tier": 20})", false, false, R"({"tier":20})"},
        {"an array", R"([{"folderPath": "/x"}])", true, false, R"([{"folderPath":"/x"}])"},
        {"blank", " \n", false, false, "{}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dorodaz::KProfile::filePath(QStringLiteral("case.json"));
        put(path, c.bytes);
        const int logged = logLines().size(); // the last item is what follows the final line break
        const QJsonDocument read = c.array ? QJsonDocument(dorodaz::KProfile::readArray(path))
                                           : QJsonDocument(dorodaz::KProfile::readObject(path));
        EXPECT_EQ(read.toJson(QJsonDocument::Compact), c.read);
        const QStringList kept = asides(path);
        if (!c.damaged) {
            EXPECT_TRUE(kept.isEmpty());
            EXPECT_EQ(logLines().size(), logged);
            continue;
        }
        ASSERT_EQ(kept.size(), 1);
        EXPECT_FALSE(QFileInfo::exists(path));
        EXPECT_EQ(contents(QFileInfo(path).path() + "/" + kept[0]), c.bytes);
        ASSERT_EQ(logLines().size(), logged + 1);
        EXPECT_TRUE(logLines()[logged - 1].contains(kept[0].toUtf8())) << logLines()[logged - 1].toStdString();
        QFile::remove(QFileInfo(path).path() + "/" + kept[0]);
    }

    // A missing file reads as empty, and so does a folder in its place, which stays.
    const QString path = dorodaz::KProfile::filePath(QStringLiteral("other.json"));
    EXPECT_TRUE(dorodaz::KProfile::readObject(path).isEmpty());
    QDir().mkpath(path + "/inner");
    EXPECT_TRUE(dorodaz::KProfile::readObject(path).isEmpty());
    EXPECT_TRUE(asides(path).isEmpty());
    EXPECT_TRUE(QFileInfo(path + "/inner").isDir());

    // Set aside twice in one second, the second copy gets a name of its own.
    for (int i = 0; i < 2; ++i) {
        put(dorodaz::KProfile::filePath(QStringLiteral("case.json")), "{");
        dorodaz::KProfile::readObject(dorodaz::KProfile::filePath(QStringLiteral("case.json")));
    }
    EXPECT_EQ(asides(dorodaz::KProfile::filePath(QStringLiteral("case.json"))).size(), 2);
}

TEST(ProfileFiles, FilesReadAsTheProfileOpensAreKeptAsideWhenDamaged)
{
    QTemporaryDir root;
    const QByteArray registry = R"({"HKEY_USERS/x": {"Software": {}},)";
    const QByteArray settings = "[General]\nkeep=1\nnot a setting\n";
    put(root.filePath("registry.json"), registry);
    QDir().mkpath(root.filePath("settings/Tollbrix"));
    put(root.filePath("settings/Tollbrix/Office.conf"), settings);
    put(root.filePath("settings/whole.ini"), "[General]\nkeep=1\n");
    ASSERT_TRUE(dorodaz::KProfile::open(root.path()));

    // The registry starts afresh, and names the install root again.
    const QStringList kept = asides(root.filePath("registry.json"));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(contents(root.filePath(kept[0])), registry);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Tollbrix\\Office\\6.0\\Common", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    RegCloseKey(key);

    // A settings file keeps what could be read, and a copy of all it held.
    const QStringList copied = asides(root.filePath("settings/Tollbrix/Office.conf"));
    ASSERT_EQ(copied.size(), 1);
    EXPECT_EQ(contents(root.filePath("settings/Tollbrix/" + copied[0])), settings);
    EXPECT_EQ(QSettings(root.filePath("settings/Tollbrix/Office.conf"), QSettings::IniFormat).value("keep"), 1);
    EXPECT_TRUE(asides(root.filePath("settings/whole.ini")).isEmpty());
    ASSERT_TRUE(dorodaz::KProfile::open(root.path())); // the same damage is kept once
    EXPECT_EQ(asides(root.filePath("settings/Tollbrix/Office.conf")).size(), 1);
}

// On a disk that fills up, the profile's whole writes keep the file before them, and an append
// (the logs) adds all of a line or nothing of it.
TEST(ProfileFiles, AFullDiskCutsNoFileOfTheProfile)
{
    QTemporaryDir root;
    const QByteArray folder = QFile::encodeName(root.path());
    if (::mount("tmpfs", folder.constData(), "tmpfs", 0, "size=300k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (not root?): the full disk is not tried";
    const QString whole = root.path() + "/account.json";
    const QByteArray first(150000, 'a');
    EXPECT_TRUE(dorodaz::KProfile::writeAtomically(whole, first));
    EXPECT_FALSE(dorodaz::KProfile::writeAtomically(whole, QByteArray(200000, 'b')));
    QFile file(whole);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
    file.close();

    const QString log = root.path() + "/host.log";
    const QByteArray line = QByteArray(1000, 'l') + '\n';
    while (dorodaz::KProfile::appendWhole(log, line)) {
    }
    QFile written(log);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray lines = written.readAll();
    EXPECT_GT(lines.size(), 0);
    EXPECT_EQ(lines.size() % line.size(), 0) << "a line was cut";
    written.close();
    ::umount(folder.constData());
}
