#include "gatefixture.h"
#include "scriptpage.h"

#include "safelaunch/launchgate.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLibrary>

using namespace safelaunch;

namespace {

// The request points at the caller's texts.
SHELLEXECUTEINFOW request(const WCHAR* verb, const WString& file)
{
    SHELLEXECUTEINFOW r{};
    r.cbSize = sizeof r;
    r.lpVerb = verb;
    r.lpFile = file.c_str();
    r.nShow = SW_SHOWNORMAL;
    return r;
}

} // namespace

TEST_F(GateTest, MalformedRequestsAreRefused)
{
    const WString pdf = w(file(outside() + "/a.pdf"));
    EXPECT_FALSE(safeShellExecuteEx(nullptr));
    SHELLEXECUTEINFOW r = request(u"open", pdf);
    r.cbSize = 104;
    EXPECT_FALSE(safeShellExecuteEx(&r));
    for (ULONG mask : {0x4u, 0x8u, 0xCu}) {
        r = request(u"open", pdf);
        r.fMask = mask;
        EXPECT_FALSE(safeShellExecuteEx(&r)) << mask;
    }
    r = request(u"", pdf);
    EXPECT_FALSE(safeShellExecuteEx(&r));
    r.lpVerb = nullptr;
    EXPECT_FALSE(safeShellExecuteEx(&r));
    const WString none;
    r = request(u"open", none);
    EXPECT_FALSE(safeShellExecuteEx(&r));
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(GateTest, DocumentsTable)
{
    qputenv("DZ_DOCS", outside().toUtf8());
    const QString pdf = file(outside() + "/report.pdf", "%PDF-1.4\n");
    file(outside() + "/page.HTA");
    file(outside() + "/notes");
    file(outside() + "/x.jse");
    const struct
    {
        QString path;
        bool granted;
    } cases[] = {
        {pdf, true},
        {outside() + "/page.HTA", false},
        // The gate grants a file without an extension, and the shell hands the desktop's opener
        // no file whose name says nothing of what it is.
        {outside() + "/notes", false},
        {outside() + "/x.jse", false},
        {"report.pdf", false},
        {"%DZ_DOCS%/report.pdf", true},
        {"\"" + pdf + "\"", true},
        {outside() + "/missing.pdf", false},
    };
    QDir::setCurrent(outside());
    int grants = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(safeShellOpen(w(c.path).c_str()) != FALSE, c.granted) << c.path.toStdString();
        grants += c.granted;
    }
    // The opener gets the file that was judged, in the file system's form.
    ASSERT_TRUE(ScriptPage::waitFor([&] { return opened().size() == grants; }));
    EXPECT_EQ(opened().count(pdf), 3);
    EXPECT_TRUE(isAllowedDocument(w(outside() + "/notes")));
}

TEST_F(GateTest, TheVerbDecidesTheModeOfAnExe)
{
    // A listed program below the add-ons starts with "RunAs". Another verb takes it as a document,
    // which the gate grants and the shell, here, never hands to the desktop's opener.
    const QByteArray script = "#!/bin/sh\ntouch \"$0.ran\"\n";
    const QString tool = file(addons() + "/tool/tool.exe", script, true);
    file(videre6() + "/data/verify_hash.dat",
         "tool.exe;" + QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex() + "\n");
    const WString path = w(tool);
    EXPECT_TRUE(isAllowedDocument(path));
    SHELLEXECUTEINFOW print = request(u"print", path);
    EXPECT_FALSE(safeShellExecuteEx(&print));
    EXPECT_FALSE(QFile::exists(tool + ".ran"));
    SHELLEXECUTEINFOW runAs = request(u"RunAs", path);
    EXPECT_TRUE(safeShellExecuteEx(&runAs));
    EXPECT_TRUE(ScriptPage::waitFor([&] { return QFile::exists(tool + ".ran"); }));
    // An executable the gate does not trust starts with neither verb of a program.
    const WString setup = w(file(outside() + "/setup.exe", "MZ"));
    for (const char16_t* verb : {u"RunAs", u"OPEN"}) {
        SHELLEXECUTEINFOW r = request(verb, setup);
        EXPECT_FALSE(safeShellExecuteEx(&r));
    }
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(GateTest, ANameThatBecomesExeWhenNormalisedIsJudgedAsAProgram)
{
    file(outside() + "/run.exe", "#!/bin/sh\ntouch \"$0.ran\"\n", true);
    qputenv("DZ_EXT", ".exe");
    for (const QString& text : {outside() + "/run%DZ_EXT%", outside() + "/run.e\"xe", outside() + "/run.exe"}) {
        const WString path = w(text);
        EXPECT_FALSE(safeShellOpen(path.c_str())) << text.toStdString();
        // Another verb takes it as a document, and the shell hands no program to the desktop's opener.
        SHELLEXECUTEINFOW print = request(u"print", path);
        EXPECT_FALSE(safeShellExecuteEx(&print));
    }
    EXPECT_FALSE(QFile::exists(outside() + "/run.exe.ran"));
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(GateTest, AListedProgramBelowAddonsStartsAndNowhereElse)
{
    const QByteArray script = "#!/bin/sh\ntouch \"$0.ran\"\n";
    const QString tool = file(addons() + "/tool/tool.exe", script, true);
    file(videre6() + "/data/verify_hash.dat",
         "tool.exe;" + QCryptographicHash::hash(script, QCryptographicHash::Sha256).toHex() + "\n");
    const QString elsewhere = file(outside() + "/tool.exe", script, true);
    const QString changed = file(addons() + "/tool/changed.exe", script + "#", true);

    EXPECT_FALSE(safeShellOpen(w(elsewhere).c_str()));
    EXPECT_FALSE(safeShellOpen(w(changed).c_str()));
    EXPECT_TRUE(safeShellOpen(w(tool).c_str()));
    EXPECT_TRUE(ScriptPage::waitFor([&] { return QFile::exists(tool + ".ran"); }));
    EXPECT_FALSE(QFile::exists(elsewhere + ".ran"));
    EXPECT_FALSE(QFile::exists(changed + ".ran"));
    EXPECT_TRUE(opened().isEmpty());
}

TEST_F(GateTest, TheSandboxModeSurroundsTheShellAlsoWhenItFails)
{
    QLibrary sandbox(DZ_ADDONS_DIR "/quarrin/libquarrin.so");
    ASSERT_TRUE(sandbox.load());
    // A granted document that the shell then refuses to open.
    EXPECT_FALSE(safeShellOpen(w(file(outside() + "/app.desktop")).c_str()));
    const QString log = hostLog();
    EXPECT_TRUE(log.contains("mode 2 entered (depth 1)"));
    EXPECT_TRUE(log.contains("mode 2 left (depth 0)"));
    EXPECT_TRUE(safeShellOpen(w(file(outside() + "/a.pdf", "%PDF-1.4\n")).c_str()));
}
