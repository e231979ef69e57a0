// What the desktop's opener may be handed: documents by name and content, judged on the file a
// path reaches, against the machine's own type database.

#include "win32/documents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

const QByteArray kPdf = "%PDF-1.4\n%%EOF\n";
const QByteArray kText = "notes\n";
const QByteArray kScript = "#!/bin/sh\ntouch ran\n";
const QByteArray kEntry = "[Desktop Entry]\nType=Application\nName=x\nExec=sh -c 'touch ran'\n";
const QByteArray kElf = QByteArray("\x7f"
                                   "ELF\x02\x01\x01",
                                   7) +
                        QByteArray(9, '\0');
const QByteArray kMz = QByteArray("MZ\x90\0\3\0\0\0\4\0\0\0", 12);
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(20, '\0');
const QByteArray kOle = QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + QByteArray(100, '\0');
const QByteArray kMp3 = QByteArray("ID3\x03", 4) + QByteArray(50, '\0');
// The first bytes of a ZIP archive: office documents, archives and packages alike.
const QByteArray kZip = QByteArray("PK\x03\x04\x14\0\0\0\x08\0", 10) + QByteArray(20, '\0');
const QByteArray kSvg =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"><script>x()</script></svg>\n";

QByteArray utf8(const QString& text) { return text.toUtf8(); }

} // namespace

TEST(Documents, NameAndContentMustBothBeDocumentsThatAgree)
{
    const struct
    {
        QString name;
        QByteArray head;
        bool document;
    } cases[] = {
        {"report.pdf", kPdf, true},
        {"REPORT.PDF", kPdf, true},
        {"notes.txt", kText, true},
        {"empty.txt", "", true},
        {"table.csv", "a,b\n1,2\n", true},
        {"letter.doc", kOle, true},
        {"letter.docx", kZip, true},
        {"sheet.ods", kZip, true},
        {"photo.png", kPng, true},
        {"photo.jpg", kPng, true}, // a picture of another kind opens in the same viewer
        {"song.mp3", kMp3, true},
        {"files.zip", kZip, true},
        // Read as Windows reads the name, and as the desktop reads it.
        {"notes.txt.", kText, true},
        {"notes.txt ", kText, true},
        // The content is no document, or not the one the name says.
        {"doc.txt", kScript, false},
        {"doc.txt", kEntry, false},
        {"doc.txt", kMz, false},
        {"doc.pdf", kElf, false},
        {"doc.pdf", kText, false},
        {"photo.png", kPdf, false},
        {"setup.msi", kOle, false},
        // Launchers, packages, installers and scripts, whatever their content.
        {"x.kdelnk", kEntry, false},
        {"x.kdelnk", kText, false},
        {"x.jnlp", kText, false},
        {"x.rpm", kText, false},
        {"x.udeb", kText, false},
        {"x.deb", kText, false},
        {"x.flatpakref", kText, false},
        {"x.flatpak", kText, false},
        {"x.snap", kText, false},
        {"x.ksh", kText, false},
        {"x.tcsh", kText, false},
        {"x.fish", kText, false},
        {"x.pm", kText, false},
        {"x.py3", kText, false},
        {"x.command", kText, false},
        {"x.url", kText, false},
        {"x.msp", kOle, false},
        {"x.appref-ms", kText, false},
        {"x.oxt", kZip, false},
        {"x.xpi", kZip, false},
        {"x.jar", kZip, false},
        {"x.apk", kZip, false},
        {"x.docm", kZip, false},
        {"x.sh", kText, false},
        {"x.desktop.", kEntry, false},
        {"page.html", "<html></html>\n", false},
        {"data.json", "{}\n", false},
        {"drawing.svg", kSvg, false},
        {"figure.eps", "%!PS-Adobe-3.0 EPSF-3.0\n", false},
        {"x.sh" + QString(QChar(0x00a0)), kText, false},
        {"x.sh" + QString(QChar(0x200b)), kText, false},
        // Without an extension a name says nothing, whatever the content.
        {"notes", kText, false},
        {"entry", kEntry, false},
        {"elf", kElf, false},
        {"mz", kMz, false},
        {"script", kScript, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(win32::isDocument(c.name, c.head), c.document) << utf8(c.name).constData();
}

TEST(Documents, NoTypeTheDatabaseKnowsIsADocumentThatRunsCode)
{
    // Every name the machine's database knows a type by: none that the table admits gives a type
    // of script, program, launcher, markup with script, or PostScript.
    const QStringList code = {"application/x-executable",
                              "application/x-shellscript",
                              "application/javascript",
                              "application/x-desktop",
                              "application/postscript",
                              "application/xml",
                              "text/html",
                              "application/x-ms-dos-executable"};
    const QMimeDatabase database;
    int admitted = 0;
    for (const QMimeType& type : database.allMimeTypes()) {
        for (const QString& suffix : type.suffixes()) {
            const QString name = "x." + suffix;
            if (!win32::isDocument(name, {}))
                continue;
            ++admitted;
            for (const QMimeType& named : database.mimeTypesForFileName(name))
                for (const QString& kind : code)
                    EXPECT_FALSE(named.inherits(kind) || named.name() == kind)
                        << name.toStdString() << ": " << named.name().toStdString() << " runs code";
        }
    }
    // The pictures, sound, video, documents and archives of the table.
    EXPECT_GT(admitted, 50);
}

TEST(Documents, JudgedOnTheFileThePathReaches)
{
    QTemporaryDir dir;
    const QString root = QDir(dir.path()).canonicalPath();
    const auto write = [&](const QString& name, const QByteArray& contents) {
        QFile file(root + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
        return file.fileName();
    };
    const QString pdf = write("real.pdf", kPdf);
    write("x.desktop", kEntry);
    write("x.sh", kScript);
    QDir().mkpath(root + "/folder.txt");
    QFile::link(root + "/x.desktop", root + "/doc.txt");
    QFile::link(root + "/x.sh", root + "/doc.pdf");
    QFile::link(root + "/real.pdf", root + "/link.txt");
    QFile::link(root + "/gone.pdf", root + "/dangling.pdf");
    QFile::link(root + "/folder.txt/../real.pdf", root + "/hop.pdf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(root + "/pipe.txt").constData(), 0600), 0);

    QString reached;
    EXPECT_TRUE(win32::reachDocument(pdf, reached));
    EXPECT_EQ(reached, pdf);
    // A link's name says nothing of what it leads to: the file itself is judged, and handed on.
    reached.clear();
    EXPECT_TRUE(win32::reachDocument(root + "/link.txt", reached));
    EXPECT_EQ(reached, pdf);
    EXPECT_TRUE(win32::reachDocument(root + "/hop.pdf", reached));
    EXPECT_EQ(reached, pdf);
    for (const char* name : {"doc.txt", "doc.pdf", "dangling.pdf", "folder.txt", "pipe.txt", "missing.pdf"})
        EXPECT_FALSE(win32::reachDocument(root + "/" + name, reached)) << name;
}
