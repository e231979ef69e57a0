#include "fsfixture.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace {

// What a dialog looked like when it came up.
struct Seen
{
    QString title;
    QString directory;
    QFileDialog::AcceptMode acceptMode = QFileDialog::AcceptOpen;
    QFileDialog::FileMode fileMode = QFileDialog::AnyFile;
    QString objectName;
};

// Acts on the file dialog that comes up modally, from inside its loop, until it closes: a
// choice the dialog has not listed yet is tried again.
class DialogAnswer
{
public:
    explicit DialogAnswer(const std::function<void(QFileDialog*)>& act)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, act] {
            // A choice the dialog could not find yet brings up its warning; dismiss it and try again.
            if (auto* warning = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                warning->done(QMessageBox::Ok);
                return;
            }
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            if (!m_seen) {
                seen = {dialog->windowTitle(), dialog->directory().absolutePath(), dialog->acceptMode(),
                        dialog->fileMode(), dialog->objectName()};
                m_seen = true;
            }
            act(dialog);
        });
        m_timer.start();
    }
    Seen seen;

private:
    QTimer m_timer;
    bool m_seen = false;
};

auto choose(const QString& folder, const QString& names = {})
{
    return [folder, names](QFileDialog* dialog) {
        dialog->setDirectory(folder);
        // Typed, as a user would: selectFile leaves a focused name field alone.
        if (auto* field = dialog->findChild<QLineEdit*>("fileNameEdit"); field && !names.isEmpty())
            field->setText(names);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog validates the choice first
    };
}

void cancel(QFileDialog* dialog) { dialog->reject(); }

} // namespace

TEST_F(FileSystemTest, StartFolderChecks)
{
    const QString f = file("a.txt");
    EXPECT_EQ(fs("getExistingDirectory", {options({})}), failed(1, " is not existed"));
    EXPECT_EQ(fs("getOpenFileName", {options({{"dir", f}})}), failed(1, f + " is not dir"));
    EXPECT_EQ(fs("getOpenFileNames", {options({{"dir", scratch() + "/none"}})}),
              failed(1, scratch() + "/none is not existed"));
    EXPECT_EQ(fs("selectLocalFolder", {options({})}), failed(1, "missing required parameters."));
    EXPECT_EQ(fs("getOpenFileName", {"text"}), failed(1, "wrong parameters."));
}

TEST_F(FileSystemTest, FolderPickers)
{
    QDir().mkpath(scratch() + "/chosen");
    {
        DialogAnswer answer(choose(scratch() + "/chosen"));
        EXPECT_EQ(fs("getExistingDirectory", {options({{"caption", "Pick"}, {"dir", scratch()}})}),
                  ok(scratch() + "/chosen"));
        EXPECT_EQ(answer.seen.title, "Pick");
        EXPECT_EQ(answer.seen.directory, scratch());
    }
    {
        // No existence check: the dialog opens on what it can.
        DialogAnswer answer(cancel);
        EXPECT_EQ(fs("selectLocalFolder", {options({{"dir", scratch() + "/not/there"}})}), ok(""));
    }
    {
        DialogAnswer answer(choose(scratch() + "/chosen"));
        EXPECT_EQ(fs("selectLocalFolder", {options({{"dir", scratch()}})}),
                  ok(QDir::toNativeSeparators(scratch() + "/chosen")));
    }
}

TEST_F(FileSystemTest, FilePickers)
{
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    {
        DialogAnswer answer(choose(scratch(), "a.txt"));
        EXPECT_EQ(fs("getOpenFileName", {options({{"dir", scratch()}, {"filter", "Text (*.txt)"}})}), ok(a));
    }
    {
        DialogAnswer answer(choose(scratch(), "\"a.txt\" \"b.txt\""));
        EXPECT_EQ(fs("getOpenFileNames", {options({{"dir", scratch()}})}), ok(QJsonArray{a, b}));
        EXPECT_EQ(answer.seen.fileMode, QFileDialog::ExistingFiles);
    }
    {
        DialogAnswer answer(cancel);
        EXPECT_EQ(fs("getOpenFileNames", {options({{"dir", scratch()}})}), ok(QJsonArray{}));
    }
    {
        DialogAnswer answer(cancel);
        EXPECT_EQ(fs("getOpenFileName", {options({{"dir", scratch()}})}), ok(""));
    }
}

TEST_F(FileSystemTest, WritableSaveFileName)
{
    {
        DialogAnswer answer(choose(scratch(), "out.txt"));
        EXPECT_EQ(fs("getWritableSaveFileName", {options({{"dir", scratch()}, {"caption", "Save"}})}),
                  ok(scratch() + "/out.txt"));
        EXPECT_EQ(answer.seen.acceptMode, QFileDialog::AcceptSave);
        EXPECT_EQ(answer.seen.title, "Save");
    }
    {
        DialogAnswer answer(cancel);
        EXPECT_EQ(fs("getWritableSaveFileName", {options({})}), ok(""));
        EXPECT_EQ(answer.seen.acceptMode, QFileDialog::AcceptSave);
    }
}

TEST_F(FileSystemTest, PickersStartInAFolderWrittenWithBackslashes)
{
    const QString folder = scratch() + "/start";
    QDir().mkpath(folder);
    const QString written = QString(folder).replace('/', '\\');
    for (const char* member : {"getExistingDirectory", "selectLocalFolder", "getOpenFileName", "getOpenFileNames",
                               "getWritableSaveFileName"}) {
        DialogAnswer answer(cancel);
        fs(member, {options({{"dir", written}})});
        EXPECT_EQ(answer.seen.directory, folder) << member;
    }
}

TEST_F(FileSystemTest, CloudDialogWithoutTheAddon)
{
    EXPECT_EQ(fs("selectFolderx", {options({})}), failed(3, "inputBox is null"));
    EXPECT_EQ(fs("showSelectFilePanel", {options({})}), failed(3, "empty handle"));
    // Found once: installing it now changes nothing for this process.
    const QString pool = page.profile() + "/suite/home/orv/addons/pool/win-x64/brenwick";
    QDir().mkpath(pool);
    ASSERT_TRUE(QFile::copy(DZ_ADDONS_DIR "/brenwick/libbrenwick.so", pool + "/libbrenwick.so"));
    EXPECT_EQ(fs("selectFolderx", {options({})}), failed(3, "inputBox is null"));
}

namespace {
void installCloudDialog(const QString& profile)
{
    const QString pool = profile + "/suite/home/orv/addons/pool/win-x64/brenwick";
    QDir().mkpath(pool);
    ASSERT_TRUE(QFile::copy(DZ_ADDONS_DIR "/brenwick/libbrenwick.so", pool + "/libbrenwick.so"));
}
} // namespace

TEST_F(FileSystemTest, SelectFolderxThroughTheCloudDialog)
{
    installCloudDialog(page.profile());
    const QString a = file("a.txt");
    const QString b = file("b.txt");
    {
        DialogAnswer answer(choose(scratch(), "\"a.txt\" \"b.txt\""));
        EXPECT_EQ(fs("selectFolderx", {options({{"caption", "Cloud"}, {"dir", scratch()}, {"allowMultiSel", true}})}),
                  ok(QJsonObject{{"files", QJsonArray{a, b}}}));
        EXPECT_EQ(answer.seen.objectName, "CloudFileDialog");
        EXPECT_EQ(answer.seen.title, "Cloud");
        EXPECT_EQ(answer.seen.acceptMode, QFileDialog::AcceptOpen);
    }
    {
        DialogAnswer answer(cancel);
        EXPECT_EQ(fs("selectFolderx", {options({{"dir", scratch()}, {"isOpenDialog", false}})}),
                  ok(QJsonObject{{"files", QJsonArray{}}}));
        EXPECT_EQ(answer.seen.acceptMode, QFileDialog::AcceptSave);
    }
    {
        DialogAnswer answer(cancel);
        fs("selectFolderx", {options({{"dir", QString(scratch()).replace('/', '\\')}})});
        EXPECT_EQ(answer.seen.directory, scratch());
    }
}

TEST_F(FileSystemTest, ShowSelectFilePanelPassesOptionsThrough)
{
    installCloudDialog(page.profile());
    const QString a = file("a.txt");
    const struct
    {
        QJsonValue isOpen;
        QFileDialog::AcceptMode mode;
    } cases[] = {{true, QFileDialog::AcceptSave}, {1, QFileDialog::AcceptOpen}, {"1", QFileDialog::AcceptOpen}};
    for (const auto& c : cases) {
        DialogAnswer answer(cancel);
        EXPECT_EQ(fs("showSelectFilePanel", {options({{"IsOpen", c.isOpen}, {"InitialDir", scratch()}})}),
                  ok(QJsonObject{{"Result", "cancel"}}));
        EXPECT_EQ(answer.seen.acceptMode, c.mode);
    }
    DialogAnswer answer(choose(scratch(), "a.txt"));
    EXPECT_EQ(
        fs("showSelectFilePanel", {options({{"Title", "Panel"}, {"InitialDir", scratch()}, {"returnFilePath", "1"}})}),
        ok(QJsonObject{{"FilePath", a}, {"Result", "ok"}}));
    EXPECT_EQ(answer.seen.title, "Panel");
}
