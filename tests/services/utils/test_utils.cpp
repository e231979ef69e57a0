#include "profilejson.h"
#include "qtprinters.h"
#include "scriptpage.h"

#include "dorodaz/application.h"
#include "dorodaz/domainmgr.h"
#include "dorodaz/profile.h"
#include "dorodaz/widgets/klitecolorsnapperwidget.h"
#include "dorodaz/widgets/klitestyle.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QColorDialog>
#include <QCryptographicHash>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

namespace {

void touch(const QString& path)
{
    QFile file(path);
    file.open(QIODevice::WriteOnly);
}

// Acts on the next modal widget of type W once it is shown.
template <class W> void whenModal(std::function<void(W*)> act)
{
    QTimer::singleShot(0, [act] {
        if (auto* w = qobject_cast<W*>(QApplication::activeModalWidget()))
            act(w);
        else
            whenModal<W>(act);
    });
}

} // namespace

TEST(Utils, ClipboardText)
{
    ScriptPage page;
    QGuiApplication::clipboard()->setText("before");
    EXPECT_EQ(page.call("Utils.setTextToClipboard", {""}), failed(1, "Text is empty."));
    EXPECT_EQ(page.call("Utils.getClipboardText"), ok("before"));
    const QString text = QString::fromUtf8("h\xc3\xa9llo \xe4\xbd\xa0\xe5\xa5\xbd");
    EXPECT_EQ(page.call("Utils.setTextToClipboard", {text}), ok());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    EXPECT_EQ(page.call("Utils.getClipboardText"), ok(text));
}

TEST(Utils, ClipboardImage)
{
    ScriptPage page;
    QTemporaryDir dir;
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(QColor(10, 20, 30));
    ASSERT_TRUE(image.save(dir.filePath("i.png")));
    QFile text(dir.filePath("not-image.png"));
    text.open(QIODevice::WriteOnly);
    text.write("hello");
    text.close();

    EXPECT_EQ(page.call("Utils.setImageToClipboard", {""}), failed(1, "Path is empty."));
    EXPECT_EQ(page.call("Utils.setImageToClipboard", {dir.filePath("not-image.png")}), failed(3, "Image is empty."));
    EXPECT_EQ(page.call("Utils.setImageToClipboard", {dir.filePath("i.png")}), ok());
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(mime);
    const QByteArray png = mime->data("PNG");
    EXPECT_TRUE(png.startsWith("\x89PNG"));
    EXPECT_EQ(QImage::fromData(png, "PNG").pixelColor(0, 0), QColor(10, 20, 30));
    EXPECT_EQ(qvariant_cast<QImage>(mime->imageData()).size(), QSize(8, 4));
}

TEST(Utils, ScreenGeometryInLogicalPixels)
{
    ScriptPage page;
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_TRUE(screen);
    const QRect area = screen->availableGeometry();
    const QRect whole = screen->geometry();
    const auto box = [](const QRect& r, int scale) {
        return QJsonObject{
            {"x", r.x() / scale}, {"y", r.y() / scale}, {"w", r.width() / scale}, {"h", r.height() / scale}};
    };
    for (int scale : {1, 2}) {
        KLiteStyle::setDpi(scale);
        EXPECT_EQ(page.call("Utils.getPrimaryScreenGeometry"), ok(box(area, scale)));
        QJsonObject all = box(whole, scale);
        all["name"] = screen->name();
        EXPECT_EQ(page.call("Utils.getAllScreenGeometry", {false}), ok(QJsonArray{all}));
        QJsonObject available = box(area, scale);
        available["name"] = screen->name();
        EXPECT_EQ(page.call("Utils.getAllScreenGeometry", {1}), ok(QJsonArray{available}));
        QCursor::setPos(whole.center());
        EXPECT_EQ(page.call("Utils.getCurrentScreenGeometry"), ok(QJsonObject{{"x", whole.x() / scale},
                                                                              {"y", whole.y() / scale},
                                                                              {"w", area.width() / scale},
                                                                              {"h", area.height() / scale}}));
    }
    KLiteStyle::setDpi(1);
}

TEST(Utils, ColourDialog)
{
    ScriptPage page;
    whenModal<QColorDialog>([](QColorDialog* dialog) {
        EXPECT_EQ(dialog->currentColor(), QColor(Qt::white));
        dialog->setCurrentColor(QColor(255, 128, 0));
        dialog->accept();
    });
    EXPECT_EQ(page.call("Utils.pickColor"), ok("rgba(255, 128, 0, 1)"));
    whenModal<QColorDialog>([](QColorDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(page.call("Utils.pickColor"), failed(3, "color is invalid."));
}

TEST(Utils, ColourSnapper)
{
    ScriptPage page;
    whenModal<KLiteColorSnapperWidget>([](KLiteColorSnapperWidget* snapper) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(snapper, &press);
    });
    const QJsonValue picked = page.call("Utils.getSnapperColor");
    EXPECT_TRUE(picked["data"].toString().startsWith("rgba("))
        << QJsonDocument(picked.toObject()).toJson().toStdString();
    whenModal<KLiteColorSnapperWidget>([](KLiteColorSnapperWidget* snapper) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(snapper, &escape);
    });
    EXPECT_EQ(page.call("Utils.getSnapperColor"), failed(3, "color is invalid."));
}

TEST(Utils, PictureFiles)
{
    ScriptPage page;
    QTemporaryDir dir;
    for (const char* name : {"c.png", "a.png", "b.jpg", "d.txt", ".hidden.png"})
        touch(dir.filePath(name));
    QDir().mkpath(dir.filePath("folder.png"));
    const QString p = dir.path();
    const struct
    {
        QJsonObject options;
        QJsonObject answer;
    } cases[] = {
        {{{"path", p}, {"maxPictureNum", 2}, {"suffix", QJsonArray{"png", "jpg"}}}, ok(p + "/a.png;" + p + "/b.jpg")},
        {{{"path", p}, {"maxPictureNum", 10}, {"suffix", QJsonArray{"png", "png"}}}, ok(p + "/a.png;" + p + "/c.png")},
        {{{"path", p}, {"maxPictureNum", 10}, {"suffix", QJsonArray{"jpg"}}}, ok(p + "/b.jpg")},
        {{{"path", p}, {"maxPictureNum", 10}, {"suffix", QJsonArray{"PNG"}}}, ok("")},
        {{{"path", p}, {"maxPictureNum", 10}, {"suffix", QJsonArray{"txt"}}}, ok("")},
        {{{"path", p}, {"maxPictureNum", -1}, {"suffix", QJsonArray{"png"}}}, ok("")},
        {{{"path", p + "/missing"}, {"maxPictureNum", 3}, {"suffix", QJsonArray{"png"}}}, ok("")},
        {{{"maxPictureNum", 2}, {"suffix", QJsonArray{"png"}}}, failed(1, "missing required parameters.")},
        {{{"path", p}, {"suffix", QJsonArray{"png"}}}, failed(1, "pictureNumIllegal")},
        {{{"path", p}, {"maxPictureNum", 2}}, failed(1, "Suffix is empty.")},
        {{{"path", p}, {"maxPictureNum", 2}, {"suffix", QJsonValue::Null}}, failed(1, "Suffix is empty.")},
        // The checks run in order: each answer names the first thing missing.
        {{}, failed(1, "missing required parameters.")},
        {{{"path", p}, {"maxPictureNum", 0}}, failed(1, "pictureNumIllegal")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(page.call("Utils.getPictureFilepath", {c.options}), c.answer)
            << QJsonDocument(c.options).toJson().toStdString();
    EXPECT_EQ(page.call("Utils.getPictureFilepath", {"x"}), failed(1, "wrong parameters."));
}

namespace {

// Writes an executable script that leaves a mark beside itself when it runs.
QString program(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("#!/bin/sh\n" + body + "\n");
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return path;
}

// Lists the digest of `path` in the suite's hash list.
void list(const QString& root, const QString& path)
{
    QFile tool(path);
    tool.open(QIODevice::ReadOnly);
    QFile hashes(root + "/videre6/data/verify_hash.dat");
    QDir().mkpath(QFileInfo(hashes).absolutePath());
    hashes.open(QIODevice::Append);
    hashes.write("tool.exe;" + QCryptographicHash::hash(tool.readAll(), QCryptographicHash::Sha256).toHex() + "\n");
}

} // namespace

TEST(Utils, StartDetachStartsOnlyTrustedPrograms)
{
    ScriptPage page;
    const QString suite = page.profile() + "/suite";
    const QString data = page.profile() + "/data";
    const QString tool = program(suite + "/videre6/addons/tool/tool.exe",
                                 "pwd > out.tmp; printf '%s\\n' \"$@\" >> out.tmp; mv out.tmp out.txt");
    list(suite, tool);
    const auto start = [&](const QJsonValue& program, const QJsonArray& arguments = {}) {
        return page.call("Utils.startDetach",
                         {QJsonObject{{"program", program}, {"arguments", arguments}, {"workingDirectory", data}}});
    };
    QDir().mkpath(data);

    // Each of these names a program the gate does not trust, or names one file to the gate and
    // another to the kernel: none starts, and the answer is false.
    QDir().mkpath(data + "/elsewhere");
    QFile::copy(tool, data + "/elsewhere/tool.exe");
    const QString impostor = program(data + "/..\\suite\\videre6\\addons\\tool\\tool.exe", "touch MARK");
    QFile::link(impostor, data + "/hop.exe");
    QFile::link(program(suite + "/videre6/addons/tool\\tool.exe", "touch MARK"), data + "/hop2.exe");
    qputenv("DZ_TOOL", "../suite/videre6/addons/tool/tool.exe");
    const QString expanded = program(data + "/%DZ_TOOL%", "touch MARK");
    QFile::link("/bin/sh", suite + "/videre6/addons/tool/sh.exe");
    const struct
    {
        QString program;
        QJsonArray arguments;
    } refused[] = {
        {"/bin/sh", {"-c", "touch MARK"}},
        {"sh", {"-c", "touch MARK"}},
        {data + "/elsewhere/tool.exe", {}},
        {program(suite + "/videre6/addons/tool/changed.exe", "touch MARK"), {}},
        {suite + "/videre6/addons/tool/sh.exe", {"-c", "touch MARK"}},
        {data + "/hop.exe", {}},
        {data + "/hop2.exe", {}},
        {expanded, {}},
        {data + "/missing.exe", {}},
    };
    for (const auto& c : refused)
        EXPECT_EQ(start(c.program, c.arguments), ok(false)) << c.program.toStdString();

    // The trusted program starts, also when named through a link or with '\' as the separator,
    // and its arguments pass one by one, without a shell of ours in between.
    const QString out = data + "/out.txt";
    for (const QString& name : {tool, data + "\\..\\suite\\videre6\\addons\\tool\\tool.exe"}) {
        EXPECT_EQ(start(name, {"a b", "$HOME"}), ok(true)) << name.toStdString();
        ASSERT_TRUE(ScriptPage::waitFor([&] { return QFile::exists(out); })) << name.toStdString();
        QFile f(out);
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), (QDir(data).canonicalPath() + "\na b\n$HOME\n").toUtf8());
        f.remove();
    }
    EXPECT_FALSE(QFile::exists(data + "/MARK"));
    qunsetenv("DZ_TOOL");

    EXPECT_EQ(page.call("Utils.startDetach", {QJsonObject{{"program", tool}}}),
              failed(1, "missing required parameters."));
    EXPECT_EQ(page.call("Utils.startDetach", {QJsonObject{{"arguments", QJsonArray{}}}}),
              failed(1, "missing required parameters."));
    EXPECT_EQ(page.call("Utils.startDetach", {"x"}), failed(1, "wrong parameters."));
}

TEST(Utils, OnlineParamsAndForbiddenPlaces)
{
    ScriptPage page;
    writeProfileJson("qmr/kcmc.json",
                     {{"onlineparams", QJsonObject{{"news.url", "https://n.example.com"}, {"news.n", 3}}}});
    EXPECT_EQ(page.call("Utils.getParamExtra", {QJsonObject{{"funcName", "news"}, {"keyName", "url"}}}),
              ok("https://n.example.com"));
    EXPECT_EQ(page.call("Utils.getParamExtra", {QJsonObject{{"funcName", "news"}, {"keyName", "n"}}}), ok("3"));
    EXPECT_EQ(page.call("Utils.getParamExtra", {QJsonObject{{"funcName", "news"}}}),
              failed(3, "Online param does not exist."));

    QTemporaryDir dir;
    EXPECT_EQ(page.call("Utils.inBlacvOvirivuvDir", {""}), ok(true));
    EXPECT_EQ(page.call("Utils.inBlacvOvirivuvDir", {"relative/path"}), ok(true));
    EXPECT_EQ(page.call("Utils.inBlacvOvirivuvDir", {QDir::homePath() + "/.ssh/id_rsa"}), ok(true));
    EXPECT_EQ(page.call("Utils.inBlacvOvirivuvDir", {dir.filePath("file.txt")}), ok(false));
}

namespace {

class RecordingDcService : public IKDcService
{
public:
    QString cookie;
    int records = 0;
    void record(KDcRecord& record) override
    {
        ++records;
        record.texts[3] = cookie;
    }
};

} // namespace

TEST(Utils, CsrfTokenOfThePrivateNetwork)
{
    ScriptPage page;
    const QJsonObject outside = failed(3, "Not an AI private network environment");
    EXPECT_EQ(page.call("Utils.getCsrf"), outside);
    writeProfileJson("qmr/kcmc.json", {{"HeaderContainsCsrf", QJsonObject{{"support", true}}}});
    EXPECT_EQ(page.call("Utils.getCsrf"), outside);
    writeProfileJson("features.json", {{"supported", QJsonArray{0x40000}}});
    EXPECT_EQ(page.call("Utils.getCsrf"), failed(3, "kcoreApp or dcService or DomainMgr is null"));

    RecordingDcService dc;
    KDomainMgr domains;
    KCoreApplication::setDcService(&dc);
    KCoreApplication::setDomainMgr(&domains);
    dc.cookie = "sid=1; lang=en";
    EXPECT_EQ(page.call("Utils.getCsrf"), failed(3, "CSRF token not found"));
    dc.cookie = "sid=1; csrf=t0k3n; lang=en";
    EXPECT_EQ(page.call("Utils.getCsrf"), ok(QJsonObject{{"csrf", "t0k3n"}}));
    // Outside the environment the cookie text is not read at all.
    writeProfileJson("features.json", {{"supported", QJsonArray{}}});
    const int records = dc.records;
    EXPECT_EQ(page.call("Utils.getCsrf"), outside);
    EXPECT_EQ(dc.records, records);
    KCoreApplication::setDcService(nullptr);
    KCoreApplication::setDomainMgr(nullptr);
}
