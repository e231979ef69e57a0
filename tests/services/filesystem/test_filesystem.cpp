#include "fsfixture.h"

#include "descriptors.h"

#include "corvel/access.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TEST_F(FileSystemTest, MembersInOrder)
{
    EXPECT_EQ(page.members(page.bind("FileSystem")), QStringList({"File",
                                                                  "exists",
                                                                  "copy",
                                                                  "officeData",
                                                                  "officeHome",
                                                                  "tempPath",
                                                                  "desktopPath",
                                                                  "homePath",
                                                                  "documentsPath",
                                                                  "openLocalLocation",
                                                                  "getDllWorkPath",
                                                                  "downloadPath",
                                                                  "selectLocalFolder",
                                                                  "selectFolderx",
                                                                  "mkpath",
                                                                  "remove",
                                                                  "open",
                                                                  "getFileStatus",
                                                                  "getWritableSaveFileName",
                                                                  "getExistingDirectory",
                                                                  "getOpenFileNames",
                                                                  "getOpenFileName",
                                                                  "showSelectFilePanel",
                                                                  "getFileMd5",
                                                                  "startAccess",
                                                                  "isDir",
                                                                  "isDirWritable"}));
}

TEST_F(FileSystemTest, WellKnownFolders)
{
    EXPECT_EQ(fs("tempPath"), ok(QDir::toNativeSeparators(QDir::tempPath())));
    EXPECT_EQ(fs("homePath"), ok(QDir::homePath()));
    EXPECT_EQ(fs("desktopPath"), ok(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation)));
    EXPECT_EQ(fs("downloadPath"), ok(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)));
    EXPECT_EQ(fs("documentsPath"), ok(QStandardPaths::standardLocations(QStandardPaths::DocumentsLocation).value(0)));
    EXPECT_EQ(fs("officeData"), ok(page.profile() + "/data"));
    EXPECT_EQ(fs("officeHome"), ok(page.profile() + "/suite/videre6"));
}

TEST_F(FileSystemTest, ExistsAndFolders)
{
    const QString f = file("a.txt");
    // A link to a forbidden folder is judged where it leads, and its ".." is the root, not scratch().
    ASSERT_TRUE(QFile::link("/etc", scratch() + "/etc-link"));
    const struct
    {
        QString member;
        QString path;
        QJsonValue data;
    } cases[] = {
        {"isDirWritable", scratch() + "/etc-link", QJsonValue::Null},
        {"isDirWritable", scratch() + "/etc-link/..", QJsonValue::Null},
        {"exists", "", false},
        {"exists", scratch(), true},
        {"exists", f, true},
        {"exists", f + "x", false},
        {"isDir", scratch(), true},
        {"isDir", f, false},
        {"isDirWritable", f, false},
        {"isDirWritable", scratch(), true},
        {"isDirWritable", "/etc", QJsonValue::Null},
        {"isDirWritable", page.profile() + "/suite/home/orv/addons/pool/win-x64/x", QJsonValue::Null},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs(c.member, {c.path}), ok(c.data)) << (c.member + " " + c.path).toStdString();
}

TEST_F(FileSystemTest, CopyTable)
{
    const QString source = file("src.txt", "new");
    const QString script = file("run.sh", "#!/bin/sh");
    QDir().mkpath(scratch() + "/folder");
    const struct
    {
        QJsonObject args;
        QJsonObject answer;
    } cases[] = {
        {options({{"newPath", scratch() + "/t"}}), failed(3, "Path is empty.")},
        {options({{"path", scratch()}, {"newPath", scratch() + "/t"}}), failed(3, "Path is illegal.")},
        {options({{"path", script}, {"newPath", scratch() + "/t"}}), failed(3, "Path is illegal.")},
        {options({{"path", source}}), failed(3, "New path is illegal.")},
        {options({{"path", source}, {"newPath", "/etc/copied"}}), failed(3, "New path is illegal.")},
        {options({{"path", source}, {"newPath", "%DZ_UNSET_VARIABLE%tmp/x"}}), failed(3, "New path is illegal.")},
        {options({{"path", source}, {"newPath", scratch() + "/folder"}, {"overwrite", true}}),
         failed(3, "override existing file failed")},
        {options({{"path", source}, {"newPath", scratch() + "/folder"}}), ok(false)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fs("copy", {c.args}), c.answer) << QJsonDocument(c.args).toJson().toStdString();
    EXPECT_EQ(fs("copy", {"not an object"}), failed(1, "wrong parameters."));

    EXPECT_EQ(fs("copy", {options({{"path", source}, {"newPath", scratch() + "/fresh.txt"}})}), ok(true));
    EXPECT_EQ(contents(scratch() + "/fresh.txt"), "new");
    const QString old = file("old.txt", "old");
    EXPECT_EQ(fs("copy", {options({{"path", source}, {"newPath", old}})}), ok(false));
    EXPECT_EQ(contents(old), "old");
    EXPECT_EQ(fs("copy", {options({{"path", source}, {"newPath", old}, {"overwrite", true}})}), ok(true));
    EXPECT_EQ(contents(old), "new");
}

TEST_F(FileSystemTest, ACopyKeepsTheSourcesPermissions)
{
    // A fresh copy and one over an older file alike, whatever the older file's permissions were.
    const QString source = file("modes.txt", "kept");
    const auto mode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup;
    ASSERT_TRUE(QFile::setPermissions(source, mode));
    const QString old = file("older.txt", "old");
    ASSERT_TRUE(QFile::setPermissions(old, QFile::ReadOwner | QFile::WriteOwner));
    for (const QString& target : {scratch() + "/fresh-modes.txt", old}) {
        EXPECT_EQ(fs("copy", {options({{"path", source}, {"newPath", target}, {"overwrite", true}})}), ok(true));
        EXPECT_EQ(QFileInfo(target).permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser), mode)
            << target.toStdString();
    }
}

TEST_F(FileSystemTest, CopyOntoItselfChangesNothing)
{
    const QString f = file("self.txt", "keep me");
    ASSERT_TRUE(QFile::link(f, scratch() + "/link.txt"));
    ASSERT_EQ(::link(f.toLocal8Bit().constData(), QString(scratch() + "/hard.txt").toLocal8Bit().constData()), 0);
    for (const QString& target : {f, scratch() + "/./self.txt", scratch() + "/sub/../self.txt", scratch() + "/link.txt",
                                  scratch() + "/hard.txt"}) {
        QDir().mkpath(scratch() + "/sub");
        EXPECT_EQ(fs("copy", {options({{"path", f}, {"newPath", target}, {"overwrite", true}})}), ok(false))
            << target.toStdString();
        EXPECT_EQ(contents(f), "keep me");
    }
}

TEST_F(FileSystemTest, AFailedCopyKeepsTheOldTarget)
{
    // Reading this file fails at once, though it is a regular file.
    const QString old = file("old.txt", "old");
    EXPECT_EQ(fs("copy", {options({{"path", "/proc/self/mem"}, {"newPath", old}, {"overwrite", true}})}), ok(false));
    EXPECT_EQ(contents(old), "old");
    EXPECT_EQ(QDir(scratch()).entryList(QDir::Files | QDir::Hidden).size(), 1); // no half copy left behind
}

TEST_F(FileSystemTest, MkpathTable)
{
    qputenv("DZ_SCRATCH", scratch().toUtf8());
    EXPECT_EQ(fs("mkpath", {""}), failed(1, "Path is empty."));
    EXPECT_EQ(fs("mkpath", {scratch()}), failed(3, "the directory already exist"));
    EXPECT_EQ(fs("mkpath", {"/usr/local/dz"}), failed(3, "New path is illegal."));
    EXPECT_EQ(fs("mkpath", {"relative/dir"}), failed(3, "New path is illegal."));
    // An unset variable is the empty text: the absolute rest stands.
    EXPECT_EQ(fs("mkpath", {"%DZ_NOT_SET%" + scratch() + "/x"}), ok(true));
    EXPECT_EQ(fs("mkpath", {"%DZ_NOT_SET%x"}), failed(3, "New path is illegal."));
    EXPECT_EQ(fs("mkpath", {"%DZ_SCRATCH%/a/b"}), ok(true));
    EXPECT_TRUE(QFileInfo(scratch() + "/a/b").isDir());
    EXPECT_EQ(fs("mkpath", {scratch() + "/c/d"}), ok(true));
}

TEST_F(FileSystemTest, RemoveTable)
{
    qputenv("DZ_SCRATCH", scratch().toUtf8());
    const QString f = file("f.txt");
    file("gone/inner/x.txt");
    EXPECT_EQ(fs("remove", {""}), failed(1, "Path is empty."));
    EXPECT_EQ(fs("remove", {f}), failed(1, f + " is not dir"));
    EXPECT_EQ(fs("remove", {scratch() + "/none"}), failed(1, scratch() + "/none is not existed"));
    EXPECT_EQ(fs("remove", {"/usr/share"}), failed(3, "New path is illegal."));
    EXPECT_EQ(fs("remove", {"%DZ_UNSET_VARIABLE%home"}), failed(3, "New path is illegal."));
    EXPECT_EQ(fs("remove", {"%DZ_SCRATCH%/gone"}), ok(true));
    EXPECT_FALSE(QFileInfo::exists(scratch() + "/gone"));
    EXPECT_TRUE(QFileInfo::exists(f));
}

TEST_F(FileSystemTest, RemovingALinkLeavesItsFolder)
{
    const QString kept = file("kept/x.txt");
    ASSERT_TRUE(QFile::link(scratch() + "/kept", scratch() + "/link"));
    EXPECT_EQ(fs("remove", {scratch() + "/link"}), ok(true));
    EXPECT_FALSE(QFileInfo(scratch() + "/link").isSymLink());
    EXPECT_TRUE(QFile::exists(kept));
}

TEST_F(FileSystemTest, AFolderHoldingAForbiddenLocationStays)
{
    // The autostart folder lives inside this one.
    const QString outer = scratch() + "/outer";
    const QString autostart = file("outer/config/autostart/a.desktop");
    qputenv("XDG_CONFIG_HOME", QString(outer + "/config").toUtf8());
    EXPECT_EQ(fs("remove", {outer}), failed(3, "New path is illegal."));
    EXPECT_EQ(fs("remove", {outer + "/config"}), failed(3, "New path is illegal."));
    EXPECT_TRUE(QFile::exists(autostart));
    // And one holding the profile through a parent step.
    EXPECT_EQ(fs("remove", {page.profile() + "/data/.."}), failed(3, "New path is illegal."));
    EXPECT_TRUE(QFileInfo(page.profile() + "/logs").isDir());
}

TEST_F(FileSystemTest, OpenGoesThroughTheGate)
{
    const QString pdf = file("report.pdf", "%PDF-1.4\n%%EOF\n");
    const QString hta = file("page.HTA");
    QDir().mkpath(scratch() + "/dir");
    EXPECT_EQ(fs("open", {""}), failed(1, "Path is empty."));
    EXPECT_EQ(fs("open", {scratch() + "/dir"}), failed(3, scratch() + "/dir is not file"));
    EXPECT_EQ(fs("open", {scratch() + "/none.pdf"}), failed(3, scratch() + "/none.pdf is not existed"));
    EXPECT_EQ(fs("open", {hta}), failed(3, "Failed to open file : " + hta + " "));
    EXPECT_EQ(fs("open", {file("setup.exe", "MZ")}), failed(3, "Failed to open file : " + scratch() + "/setup.exe "));
    // A PDF in name alone is no document.
    const QString fake = file("fake.pdf", "#!/bin/sh\n");
    EXPECT_EQ(fs("open", {fake}), failed(3, "Failed to open file : " + fake + " "));
    EXPECT_EQ(fs("open", {pdf}), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] { return !opened().isEmpty(); }));
    EXPECT_EQ(opened(), QStringList{pdf});
}

TEST_F(FileSystemTest, FileStatus)
{
    const QString f = file("busy.txt");
    EXPECT_EQ(fs("getFileStatus", {scratch() + "/none"}), failed(1, scratch() + "/none is not existed"));
    EXPECT_EQ(fs("getFileStatus", {f}), ok(false));
    EXPECT_EQ(fs("getFileStatus", {scratch()}), ok(true));
    QFile writer(f);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    EXPECT_EQ(fs("getFileStatus", {f}), ok(true));
    writer.close();
    QFile reader(f);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
    EXPECT_EQ(fs("getFileStatus", {f}), ok(false)); // readers are shared with
}

TEST_F(FileSystemTest, Md5Table)
{
    const QByteArray data(3 * (1 << 20) + 17, 'z');
    const QString big = file("big.bin", data);
    const QString empty = file("empty.bin", "");
    ASSERT_EQ(::mkfifo(QString(scratch() + "/pipe").toLocal8Bit().constData(), 0600), 0);
    const struct
    {
        QString path;
        bool fulfilled;
        QJsonValue value;
    } cases[] = {
        {big, true, QString(QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex())},
        {empty, true, "d41d8cd98f00b204e9800998ecf8427e"},
        {"", false, "Path is empty."},
        {scratch() + "/none", false, scratch() + "/none is not existed"},
        {scratch() + "/pipe", false, scratch() + "/pipe can't been opened"},
        {"/dev/zero", false, "/dev/zero can't been opened"},
        {"/proc/self/mem", false, "/proc/self/mem can't been opened"}, // a regular file whose read fails
        {scratch(), false, scratch() + " can't been opened"},
    };
    for (const auto& c : cases) {
        const auto settled = page.await(fs("getFileMd5", {c.path}));
        EXPECT_EQ(settled.fulfilled, c.fulfilled) << c.path.toStdString();
        EXPECT_EQ(settled.value, c.value) << c.path.toStdString();
    }
}

TEST_F(FileSystemTest, FileChild)
{
    const QString f = file("child.txt", "12345");
    EXPECT_EQ(fs("File", {options({})}), failed(3, "Path is empty."));
    EXPECT_EQ(fs("File", {options({{"path", scratch()}})}), failed(3, "Path is illegal."));
    EXPECT_EQ(fs("File", {42}), failed(1, "wrong parameters."));
    const QJsonValue one = fs("File", {options({{"path", f}})}).toObject()["data"];
    const QJsonValue two = fs("File", {options({{"path", f}})}).toObject()["data"];
    ASSERT_TRUE(one.isObject());
    EXPECT_NE(one, two);
    EXPECT_EQ(page.members(one), QStringList({"exists", "remove", "size"}));
    EXPECT_EQ(page.callOn(one, "exists"), ok(true));
    EXPECT_EQ(page.callOn(one, "size"), ok(5));
    EXPECT_EQ(page.callOn(one, "remove"), ok(true));
    EXPECT_EQ(page.callOn(two, "exists"), ok(false));
    EXPECT_EQ(page.callOn(two, "size"), failed(3, "invalid path"));
    EXPECT_EQ(page.callOn(two, "remove"), ok(false));

    const QString empty = file("empty.txt", "");
    EXPECT_EQ(page.callOn(fs("File", {options({{"path", empty}})}).toObject()["data"], "size"), ok(0));
    // A file in a forbidden place is not removed through its child.
    const QString registry = page.profile() + "/registry.json";
    const QJsonValue kept = fs("File", {options({{"path", registry}})}).toObject()["data"];
    EXPECT_EQ(page.callOn(kept, "remove"), failed(3, "illegal path"));
    EXPECT_TRUE(QFile::exists(registry));
}

TEST_F(FileSystemTest, ASystemOutOfDescriptorsIsNoBadPath)
{
    const QString source = file("source.txt", "x");
    const QString kept = file("kept.txt", "x");
    const QJsonValue child = fs("File", {options({{"path", kept}})}).toObject()["data"];
    // Each member runs once first with descriptors to spare, so that a sanitizer's checks of the
    // objects' types, which open a pipe of their own the first time, are behind it.
    fs("copy", {options({{"path", source}, {"newPath", "relative"}})});
    fs("mkpath", {scratch()});
    fs("remove", {"relative"});
    page.callOn(fs("File", {options({{"path", source}})}).toObject()["data"], "size");
    {
        const DescriptorsUsedUp used;
        EXPECT_EQ(fs("copy", {options({{"path", source}, {"newPath", scratch() + "/copy.txt"}})}), ok(false));
        EXPECT_EQ(fs("mkpath", {scratch() + "/made"}), ok(false));
        EXPECT_EQ(fs("remove", {kept}), ok(false));
        EXPECT_EQ(page.callOn(child, "remove"), ok(false));
    }
    EXPECT_FALSE(QFile::exists(scratch() + "/copy.txt"));
    EXPECT_FALSE(QFile::exists(scratch() + "/made"));
    EXPECT_TRUE(QFile::exists(kept));
    // The log says why.
    const QByteArray log = contents(page.profile() + "/logs/host.log");
    EXPECT_TRUE(log.contains("FileSystem.copy: " + (scratch() + "/copy.txt").toUtf8())) << log.toStdString();
    EXPECT_TRUE(log.contains("(errno 24)")) << log.toStdString();
}

TEST_F(FileSystemTest, StartAccess)
{
    EXPECT_EQ(fs("startAccess", {options({{"path", scratch()}})}), ok(false));
    struct Recording : AccessManager
    {
        bool requestAccess(const char16_t* path, bool request, int type, bool tip) override
        {
            seen = QStringLiteral("%1 %2 %3 %4").arg(QString::fromUtf16(path)).arg(request).arg(type).arg(tip);
            return true;
        }
        QString seen;
    } manager;
    SetAccessManager(&manager);
    EXPECT_EQ(fs("startAccess", {options({{"path", "/x"}})}), ok(true));
    EXPECT_EQ(manager.seen, "/x 1 2 1");
    EXPECT_EQ(fs("startAccess", {options({{"path", "/y"},
                                          {"requestIfNoPermission", false},
                                          {"accessType", 1},
                                          {"showRequestFailedTip", false}})}),
              ok(true));
    EXPECT_EQ(manager.seen, "/y 0 1 0");
    SetAccessManager(nullptr);
    KLocalAccessManager local;
    EXPECT_TRUE(local.requestAccess(u"/tmp", true, 3, true));
    EXPECT_FALSE(local.requestAccess(u"/no/such/place", true, 1, true));
}

TEST_F(FileSystemTest, DllWorkPath)
{
    EXPECT_EQ(fs("getDllWorkPath", {""}), failed(1, "missing required parameters."));
    EXPECT_EQ(fs("getDllWorkPath", {"dorodaz"}), ok(QCoreApplication::applicationDirPath()));
    EXPECT_EQ(fs("getDllWorkPath", {"notloadedanywhere"}), ok(""));
}

TEST_F(FileSystemTest, OpenLocalLocation)
{
    const QString f = file("show/me.txt");
    EXPECT_EQ(fs("openLocalLocation", {options({})}), failed(1, "missing required parameters."));
    EXPECT_EQ(fs("openLocalLocation", {options({{"path", scratch() + "/none"}})}), failed(3, "dirPath is invalid"));
    EXPECT_EQ(fs("openLocalLocation", {options({{"path", f}})}), failed(3, "dirPath is invalid"));
    EXPECT_EQ(fs("openLocalLocation", {options({{"path", scratch() + "/show/"}, {"fileName", "none.txt"}})}),
              failed(3, "file " + scratch() + "/show/none.txt is not exists"));
    EXPECT_EQ(fs("openLocalLocation", {options({{"path", scratch() + "/show/"}, {"fileName", "me.txt"}})}), ok());
    EXPECT_EQ(fs("openLocalLocation", {options({{"path", scratch()}})}), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] { return opened().size() == 2; }));
    EXPECT_TRUE(opened().contains(scratch() + "/show"));
    EXPECT_TRUE(opened().contains(scratch()));
}
