// The local pickers: one function, told apart by a row of this table.

#include "services/filesystem/filesystem.h"

#include "dorodaz/application.h"
#include "dorodaz/widgets/vovirivuvfiledialog.h"
#include "services/pathchecks.h"
#include "values/conversions.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace {

using Picker = KJsApiFileSystem::Picker;

enum class StartFolder { Checked, Required, AsGiven };
enum class Parent { MainWindow, CallingPage };

struct PickerRow
{
    bool readsFilter;
    StartFolder start;
    Parent parent;
    QVariant (*run)(QWidget* parent, const QString& caption, const QString& dir, const QString& filter);
};

QVariant existingDirectory(QWidget* parent, const QString& caption, const QString& dir, const QString&)
{
    return QFileDialog::getExistingDirectory(parent, caption, dir, QFileDialog::ShowDirsOnly);
}

QVariant localFolder(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QDir::toNativeSeparators(existingDirectory(parent, caption, dir, filter).toString());
}

QVariant openFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileName(parent, caption, dir, filter, nullptr, {});
}

QVariant openFileNames(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, dir, filter, nullptr, {});
}

QVariant writableSaveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    return VOvirivuvFileDialog::getWritableFileName(parent, caption, dir, filter, nullptr, {});
}

constexpr PickerRow row(Picker kind)
{
    switch (kind) {
    case Picker::SelectLocalFolder:
        return {false, StartFolder::Required, Parent::MainWindow, &localFolder};
    case Picker::ExistingDirectory:
        return {false, StartFolder::Checked, Parent::MainWindow, &existingDirectory};
    case Picker::OpenFileName:
        return {true, StartFolder::Checked, Parent::MainWindow, &openFileName};
    case Picker::OpenFileNames:
        return {true, StartFolder::Checked, Parent::CallingPage, &openFileNames};
    case Picker::WritableSaveFileName:
        break;
    }
    return {true, StartFolder::AsGiven, Parent::MainWindow, &writableSaveFileName};
}

QWidget* parentWindow(Parent parent, const CallerContext* caller)
{
    if (parent == Parent::MainWindow) {
        KCoreApplication* app = KCoreApplication::instance();
        return app ? app->mainWindow() : nullptr;
    }
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSBrowser* page = core && caller ? core->browser(caller->browserId) : nullptr;
    return page ? widgetFromWindowHandle(page->windowHandle()) : nullptr;
}

} // namespace

template <KJsApiFileSystem::Picker kind> HRESULT KJsApiFileSystem::pick(MemberCall& call)
{
    constexpr PickerRow picker = row(kind);
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString caption = options->getString(QStringLiteral("caption"), QString());
    QString dir = pagePath(options->getString(QStringLiteral("dir"), QString()));
    const QString filter = picker.readsFilter ? options->getString(QStringLiteral("filter"), QString()) : QString();
    if (picker.start == StartFolder::Required && dir.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    QString error;
    if (picker.start == StartFolder::Checked && !checkDirPath(dir, error))
        return call.fail(ErrorCode::BadArgument, error);
    return call.succeed(picker.run(parentWindow(picker.parent, call.caller()), caption, dir, filter));
}

template HRESULT KJsApiFileSystem::pick<Picker::SelectLocalFolder>(MemberCall&);
template HRESULT KJsApiFileSystem::pick<Picker::ExistingDirectory>(MemberCall&);
template HRESULT KJsApiFileSystem::pick<Picker::OpenFileName>(MemberCall&);
template HRESULT KJsApiFileSystem::pick<Picker::OpenFileNames>(MemberCall&);
template HRESULT KJsApiFileSystem::pick<Picker::WritableSaveFileName>(MemberCall&);
