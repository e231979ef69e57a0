#include "gatefixture.h"
#include "signing.h"

#include "safelaunch/environment.h"
#include "safelaunch/launchpath.h"

#include <QDir>

using namespace safelaunch;

namespace {
QString q(const WString& text) { return QString::fromStdU16String(text); }
QString backslashed(QString path) { return path.replace('/', '\\'); }
} // namespace

TEST_F(GateTest, NormalisationTable)
{
    const QString app = file(outside() + "/Tools/app.exe");
    qputenv("DZ_TOOLS", QString(outside() + "/Tools").toUtf8());
    const struct
    {
        QString in;
        QString out;
    } cases[] = {
        {"%DZ_TOOLS%/app.exe", backslashed(app)},
        {"\"" + app + "\"", backslashed(app)},
        {outside() + "/To\"ols/app.exe", backslashed(app)},
        {outside() + "/Tools/./sub/../app.exe", backslashed(app)},
        {outside() + "/missing.exe", ""},
        {"/" + QString(300, 'a') + "/app.exe", ""},
        // An unset variable stays as written, so the path names nothing.
        {"%DZ_NOT_SET%/app.exe", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(q(normalizeLaunchPath(w(c.in))), c.out) << c.in.toStdString();

    const QString relative = QDir(outside()).relativeFilePath(app);
    QDir::setCurrent(outside());
    EXPECT_FALSE(normalizeLaunchPath(w(relative)).empty());
    EXPECT_FALSE(isAbsolutePath(normalizeLaunchPath(w(relative))));
    EXPECT_FALSE(isAbsolutePath(u""));
}

TEST_F(GateTest, ExtensionsCompareWithoutCase)
{
    EXPECT_TRUE(hasExtension(u"C:\\x\\SETUP.EXE", u".exe"));
    EXPECT_TRUE(hasExtension(u"\"C:\\x\\setup.exe\"", u".exe"));
    EXPECT_FALSE(hasExtension(u"setup.exe.bak", u".exe"));
    EXPECT_FALSE(hasExtension(u"setup", u".exe"));
    EXPECT_FALSE(hasExtension(u"dir.exe\\setup", u".exe"));
}

TEST_F(GateTest, FileIsReadable)
{
    const QString f = file(outside() + "/r.txt");
    EXPECT_TRUE(fileIsReadable(w(f)));
    EXPECT_FALSE(fileIsReadable(w(outside())));
    EXPECT_FALSE(fileIsReadable(w(outside() + "/none")));
    QFile::setPermissions(f, QFile::WriteOwner);
    EXPECT_EQ(fileIsReadable(w(f)), access(f.toLocal8Bit().constData(), R_OK) == 0); // root reads anyway
}

TEST_F(GateTest, TrustedFoldersMatchWholeComponentsWithCase)
{
    const QString tool = file(addons() + "/tool/a.exe");
    const QString sibling = file(videre6() + "/addonsx/a.exe");
    const QString upper = file(videre6() + "/ADDONS/a.exe");
    EXPECT_EQ(q(getVidere6Dir(true)), suite() + "\\videre6");
    EXPECT_TRUE(isUnderAddonsDir(normalizeLaunchPath(w(tool))));
    EXPECT_TRUE(isUnderAddonsDir(normalizeLaunchPath(w(addons()))));
    EXPECT_FALSE(isUnderAddonsDir(normalizeLaunchPath(w(sibling))));
    EXPECT_FALSE(isUnderAddonsDir(normalizeLaunchPath(w(upper))));
    EXPECT_TRUE(isUnderVidere6Dir(normalizeLaunchPath(w(sibling))));
    // Parent steps are resolved after '/' is turned, so they cannot climb out of the folder.
    const QString escaped = file(videre6() + "/x.exe");
    Q_UNUSED(escaped);
    EXPECT_FALSE(isUnderAddonsDir(normalizeLaunchPath(w(addons() + "/tool/../../x.exe"))));
    EXPECT_TRUE(isUnderVidere6Dir(normalizeLaunchPath(w(addons() + "/tool/../../x.exe"))));

    file(appData() + "/tollbrix/t.exe");
    EXPECT_TRUE(isUnderAppDataMakerDir(normalizeLaunchPath(w(appData() + "/tollbrix/t.exe"))));
    EXPECT_FALSE(isUnderUtilityDir(normalizeLaunchPath(w(tool)))); // no utility folder installed
}

TEST_F(GateTest, WithoutAnAddonsFolderNothingIsUnderIt)
{
    QDir(addons()).removeRecursively();
    const QString f = file(videre6() + "/a.exe");
    EXPECT_FALSE(isUnderAddonsDir(normalizeLaunchPath(w(f))));
    EXPECT_FALSE(isUnderAddonsDir(normalizeLaunchPath(w(addons()))));
}

TEST_F(GateTest, LauncherAndFileVersions)
{
    // Two levels above the program folder.
    EXPECT_EQ(q(getLauncherPath()), profile() + "\\tbxlaunch.exe");
    ASSERT_TRUE(testpe::write(outside() + "/v.exe", testpe::image("v", "12.1.0.17")));
    ASSERT_TRUE(testpe::write(outside() + "/plain.exe", testpe::image("p")));
    EXPECT_EQ(q(getFileVersionString(w(outside() + "/v.exe"))), "12.1.0.17");
    EXPECT_EQ(q(getFileVersionString(w(outside() + "/plain.exe"))), "");
    EXPECT_EQ(q(getFileVersionString(w(file(outside() + "/text.txt", "VS_VERSION_INFO")))), "");
}

TEST_F(GateTest, AppDataFolderComesFromTheEnvironment)
{
    EXPECT_EQ(q(getAppDataDir()), appData());
    EXPECT_FALSE(isPackagedApp());
    // The packaging library is asked, and knows no package here.
    ASSERT_TRUE(install("paxbridge", videre6()));
    EXPECT_EQ(GetModuleHandleW(u"paxbridge.dll"), nullptr);
    EXPECT_EQ(q(getPackagedAppDataPath(false)), "");
    EXPECT_NE(GetModuleHandleW(u"paxbridge.dll"), nullptr);
}
