#include "profilejson.h"
#include "recorder.h"
#include "scriptpage.h"
#include "services/tools/tools.h"

#include "dorodaz/application.h"
#include "dorodaz/domainmgr.h"
#include "dorodaz/profile.h"
#include "dorodaz/widgets/klitecontentdlg.h"
#include "qmr/dirs.h"
#include "qmr/runtime.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDesktopServices>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void setIndependentMode(bool on)
{
    writeProfileJson("qmr/kcmc.json", QJsonObject{{"product", QJsonObject{{"independentMode", on}}}});
}

// A desktop opener on the PATH that records what it is asked to open.
class DesktopOpener
{
public:
    DesktopOpener() : m_program(m_dir.filePath("xdg-open"))
    {
        m_oldPath = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ":" + m_oldPath);
    }
    ~DesktopOpener() { qputenv("PATH", m_oldPath); }
    RecordingProgram& program() { return m_program; }

private:
    QTemporaryDir m_dir;
    RecordingProgram m_program;
    QByteArray m_oldPath;
};

QString writeFile(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return path;
}

} // namespace

TEST(Tools, AddressMembersCheckTheirArgument)
{
    ScriptPage page;
    EXPECT_EQ(page.call("Tools.openUrl", {""}), failed(1, "missing required parameters."));
    EXPECT_EQ(page.call("Tools.openInnerUrl", {}), failed(1, "missing required parameters."));
    EXPECT_EQ(page.call("Tools.getDomainUrl", {""}), failed(1, "missing required parameters."));
    for (const char* url : {"ftp://example.com/", "javascript:alert(1)", "file:///etc/passwd", "http://", "x"})
        EXPECT_EQ(page.call("Tools.openUrl", {url}), failed(1, "Url is invalid.")) << url;
}

namespace {

class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

} // namespace

TEST(Tools, OpenUrlHandsTheAddressToTheDesktop)
{
    // The desktop's handler for the scheme stands in for the browser.
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    ScriptPage page;
    EXPECT_EQ(page.call("Tools.openUrl", {"https://example.com/a?b=1"}), ok(true));
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl("https://example.com/a?b=1")});
    QDesktopServices::unsetUrlHandler("https");
}

TEST(Tools, PageBrowserCommandLine)
{
    ScriptPage page;
    const QString url = QString::fromUtf8("https://example.com/\xc3\xa9t\xc3\xa9");
    const QString pageArg = "plugin://pageBrowser?" + QString::fromLatin1(url.toUtf8().toBase64());
    ASSERT_TRUE(pageArg.endsWith('='));
    // No launcher installed: the start fails and the page hears false.
    EXPECT_EQ(page.call("Tools.openInnerUrl", {url}), ok(false));

    RecordingProgram launcher(qmr::dirs::launchExePath());
    EXPECT_EQ(page.call("Tools.openInnerUrl", {url}), ok(true));
    EXPECT_EQ(launcher.awaitArguments(), (QStringList{"/ardentis", pageArg, "/:showtofront"}));

    setIndependentMode(true);
    EXPECT_EQ(page.call("Tools.openInnerUrl", {url}), ok(true));
    EXPECT_EQ(launcher.awaitArguments(), (QStringList{"/" + qmr::appName(), "/ardentis", pageArg, "/:showtofront"}));
}

TEST(Tools, LaunchProcessByOrvAnswersTheStart)
{
    ScriptPage page;
    QTemporaryDir dir;
    const QString doc = writeFile(dir.filePath("report.docx"));
    EXPECT_EQ(page.call("Tools.launchProcessByOrv", {""}), failed(1, "File does not exist."));
    EXPECT_EQ(page.call("Tools.launchProcessByOrv", {dir.filePath("missing.docx")}), failed(1, "File does not exist."));
    // Without a launcher the start fails, and the answer says so.
    EXPECT_EQ(page.call("Tools.launchProcessByOrv", {doc}), ok(false));

    RecordingProgram launcher(qmr::dirs::compactLaunchExePath());
    EXPECT_EQ(page.call("Tools.launchProcessByOrv", {doc}), ok(true));
    EXPECT_EQ(launcher.awaitArguments(), QStringList{doc});

    setIndependentMode(true);
    const struct
    {
        QString file;
        QStringList arguments; // empty: nothing starts
    } cases[] = {
        {doc, {"/ardentis", "/orv", doc}},
        {writeFile(dir.filePath("sheet.XLSX")), {"/ardentis", "/grd", dir.filePath("sheet.XLSX")}},
        {writeFile(dir.filePath("deck.pptx")), {"/ardentis", "/slv", dir.filePath("deck.pptx")}},
        {writeFile(dir.filePath("book.pdf")), {"/ardentis", "/pdf", dir.filePath("book.pdf")}},
        {writeFile(dir.filePath("notes.xyz")), {}},
        {writeFile(dir.filePath("noSuffix")), {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page.call("Tools.launchProcessByOrv", {c.file}), ok(!c.arguments.isEmpty())) << c.file.toStdString();
        if (!c.arguments.isEmpty()) {
            EXPECT_EQ(launcher.awaitArguments(), c.arguments);
        }
    }
    EXPECT_FALSE(launcher.started());
}

TEST(Tools, IntranetTypeIsTheNewestSupportedFlag)
{
    ScriptPage page;
    const struct
    {
        QJsonArray flags;
        const char* type;
    } cases[] = {
        {{}, "intranetVersion7"},
        {{8}, "public"},
        {{128}, "oldIntranet"},
        {{8, 128}, "oldIntranet"},
        {{8, 128, 0x40000}, "newIntranet"},
        {{0x40000}, "newIntranet"},
        {{16}, "intranetVersion7"},
    };
    for (const auto& c : cases) {
        writeProfileJson("features.json", {{"supported", c.flags}});
        EXPECT_EQ(page.call("Tools.getIntranetType"), ok(c.type)) << c.type;
    }
}

TEST(Tools, DomainUrlComesFromTheHostsManager)
{
    ScriptPage page;
    EXPECT_EQ(page.call("Tools.getDomainUrl", {"account"}), failed(3, "Domain manager is not available."));
    KDomainMgr domains;
    KCoreApplication::setDomainMgr(&domains);
    writeProfileJson("domains.json", {{"account", "https://account.example.com"}});
    EXPECT_EQ(page.call("Tools.getDomainUrl", {"account"}), ok("https://account.example.com"));
    EXPECT_EQ(page.call("Tools.getDomainUrl", {"unknown"}), ok(""));
    KCoreApplication::setDomainMgr(nullptr);
}

namespace {

// Closes the next confirmation dialog with one of its buttons, after ticking its box if asked.
void closeDialogWith(int button, bool tick = false)
{
    QTimer::singleShot(0, [=] {
        auto* dialog = qobject_cast<KLiteContentDlg*>(QApplication::activeModalWidget());
        if (!dialog) {
            closeDialogWith(button, tick);
            return;
        }
        if (tick)
            dialog->findChild<QCheckBox*>()->setChecked(true);
        dialog->button(button)->click();
    });
}

QJsonObject confirmAnswer(bool confirm, bool checked) { return {{"confirm", confirm}, {"isChecked", checked}}; }

} // namespace

TEST(Tools, ConfirmDialogReportsHowItClosed)
{
    ScriptPage page;
    const struct
    {
        QJsonObject options;
        int button;
        bool tick;
        QJsonObject answer;
    } cases[] = {
        {{}, KLiteContentDlg::MainButton, false, confirmAnswer(true, false)},
        {{{"btnResult", 2}}, KLiteContentDlg::MainButton, false, confirmAnswer(false, false)},
        {{{"leftBtnVisible", true}}, KLiteContentDlg::LeftButton, false, confirmAnswer(false, false)},
        {{{"leftBtnVisible", true}, {"leftBtnResult", 1}, {"btnResult", 2}},
         KLiteContentDlg::LeftButton,
         false,
         confirmAnswer(true, false)},
        {{{"checkBoxVisible", true}, {"checkBoxText", "Again"}},
         KLiteContentDlg::MainButton,
         true,
         confirmAnswer(true, true)},
    };
    for (const auto& c : cases) {
        closeDialogWith(c.button, c.tick);
        EXPECT_EQ(page.call("Tools.showConfirmDlg", {c.options}), ok(c.answer))
            << QJsonDocument(c.options).toJson().toStdString();
    }
    EXPECT_EQ(page.call("Tools.showConfirmDlg", {"no object"}), failed(1, "wrong parameters."));
}

TEST(Tools, ConfirmDialogShowsWhatThePageAsked)
{
    ScriptPage page;
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<KLiteContentDlg*>(QApplication::activeModalWidget());
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->windowTitle(), "Delete?");
        EXPECT_FALSE(dialog->button(KLiteContentDlg::LeftButton)->isVisible());
        EXPECT_TRUE(dialog->button(KLiteContentDlg::MainButton)->isVisible());
        EXPECT_EQ(dialog->button(KLiteContentDlg::MainButton)->text(), "Yes");
        EXPECT_FALSE(dialog->findChild<QCheckBox*>()->isVisible());
        EXPECT_FALSE(dialog->titleHitTest());
        dialog->button(KLiteContentDlg::MainButton)->click();
    });
    EXPECT_EQ(page.call("Tools.showConfirmDlg",
                        {QJsonObject{{"caption", "Delete?"}, {"btnText", "Yes"}, {"isTitleHitSupported", false}}}),
              ok(confirmAnswer(true, false)));
}

TEST(Tools, MailAddressEncodesTheSubject)
{
    const struct
    {
        QString recipient, subject, address;
    } cases[] = {
        {"", "", "mailto:"},
        {"a@example.com", "", "mailto:a@example.com"},
        {"a@example.com", "Q&A", "mailto:a@example.com?subject=Q%26A"},
        {"a@example.com", "x&bcc=e@example.com", "mailto:a@example.com?subject=x%26bcc%3De%40example.com"},
        {"a@example.com", "50%25 off, 100%", "mailto:a@example.com?subject=50%25%20off%2C%20100%25"},
        {"a@example.com?cc=b@example.com", "Hi", "mailto:a@example.com?cc=b@example.com&subject=Hi"},
        {"a@example.com", QString::fromUtf8("\xc3\xa9"), "mailto:a@example.com?subject=%C3%A9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mailAddress(c.recipient, c.subject), c.address) << c.subject.toStdString();
}

TEST(Tools, SendMailOpensTheMailAddress)
{
    ScriptPage page;
    EXPECT_EQ(page.call("Tools.sendMail", {42}), failed(1, "wrong parameters."));
    {
        DesktopOpener opener;
        EXPECT_EQ(page.call("Tools.sendMail", {QJsonObject{{"mailto", "a@example.com"}, {"subject", "Q&A"}}}),
                  ok(true));
        EXPECT_EQ(opener.program().awaitArguments(), QStringList{"mailto:a@example.com?subject=Q%26A"});
        EXPECT_EQ(page.call("Tools.sendMail", {QJsonObject{}}), ok(true));
        EXPECT_EQ(opener.program().awaitArguments(), QStringList{"mailto:"});
    }
    // No opener on the PATH: the shell refuses.
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", "/nonexistent");
    EXPECT_EQ(page.call("Tools.sendMail", {QJsonObject{{"mailto", "a@example.com"}}}), ok(false));
    qputenv("PATH", path);
}

#include "test_tools.moc"
