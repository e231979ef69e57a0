#include "services/filesystem/cloudfiledialog.h"

#include "dorodaz/application.h"
#include "dorodaz/plugins/kpluginconfig.h"
#include "dorodaz/plugins/kpluginmanager.h"
#include "dorodaz/widgets/kcfdinputboxbase.h"
#include "dorodaz/widgets/kdrawhelper.h"
#include "qmr/dirs.h"
#include "qmr/runtime.h"
#include "services/filesystem/filesystem.h"
#include "services/pathchecks.h"
#include "values/conversions.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <memory>

namespace {

const QString kAddon = QStringLiteral("brenwick");

QString boolText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }

} // namespace

QString findCloudFileDialogLibrary()
{
    const QString fileName = qmr::getLibFileName(kAddon);
    if (fileName.isEmpty())
        return {};
    QString folder = QDir::toNativeSeparators(kpluginconfig::getPluginPath(kAddon, QString()));
    if (folder.isEmpty()) {
        KPluginManager* plugins = KCoreApplication::getPluginMgr();
        if (!plugins)
            return {};
        folder = QDir::toNativeSeparators(plugins->getPluginPath(kAddon, true));
        if (folder.isEmpty())
            return {};
    }
    const QString frameworks = qmr::dirs::frameworks(QString(), nullptr);
    const QString installRoot = qmr::dirs::officeInstallRoot();
    if (!installRoot.isEmpty() && folder.startsWith(installRoot) && !frameworks.startsWith(installRoot))
        folder = QDir::toNativeSeparators(QStringLiteral("%1/addons/%2").arg(frameworks, kAddon));
    const QString path = folder + QDir::separator() + fileName;
    return QFileInfo::exists(path) ? path : QString();
}

QString cloudFileDialogLibraryPath()
{
    static const QString path = findCloudFileDialogLibrary();
    return path;
}

KCfdInputBoxBase* createCfdInputBox()
{
    const QString path = cloudFileDialogLibraryPath();
    if (path.isEmpty())
        return nullptr;
    static QLibrary library; // never unloaded
    if (!library.isLoaded()) {
        library.setFileName(path);
        if (!library.load())
            return nullptr;
    }
    auto create = reinterpret_cast<CreateCfdInputBoxProxyFunction>(library.resolve("CreateCfdInputBoxProxy"));
    return create ? create() : nullptr;
}

HRESULT KJsApiFileSystem::selectFolderx(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const auto text = [&](const char* key) { return options->getString(QLatin1String(key), QString()); };
    const auto flag = [&](const char* key, bool fallback) {
        return boolText(options->getBool(QLatin1String(key), fallback));
    };
    QMap<QString, QString> params;
    params.insert(QStringLiteral("Title"), text("caption"));
    if (!text("confirmButton").isEmpty())
        params.insert(QStringLiteral("ConfirmButton"), text("confirmButton"));
    params.insert(QStringLiteral("InitialDir"), pagePath(text("dir")));
    params.insert(QStringLiteral("InitialName"), text("initialName"));
    params.insert(QStringLiteral("Filters"), text("filter"));
    params.insert(QStringLiteral("AppName"), qmr::appName());
    static const struct
    {
        const char* option;
        const char* param;
        bool fallback;
    } switches[] = {
        {"allowMultiSel", "AllowMultiSel", false},
        {"cloudAsInitial", "CloudAsInitialDir", false},
        {"isCloudCmdTag", "IsCloudCmdTag", false},
        {"isShowRecentTab", "IsShowRecentTab", false},
        {"isShowCloudTab", "IsShowCloudTab", false},
        {"isShowShareFolderTab", "IsShowShareFolderTab", false},
        {"allowSelRoot", "AllowSelRoot", false},
        {"saveNewCloudFile", "SaveNewCloudFile", false},
        {"isOpenDirDialog", "IsOpenDirDialog", false},
        {"returnFilePath", "returnFilePath", false},
        {"isHideLocalTab", "IsHideLocalTab", false},
        {"isShowFavoriteTab", "IsShowFavoriteTab", true},
        {"isConfirmOverwrite", "IsConfirmOverwrite", false},
        {"isShowCompanyCloudTab", "IsShowCompanyCloudTab", true},
    };
    for (const auto& s : switches)
        params.insert(QLatin1String(s.param), flag(s.option, s.fallback));
    params.insert(QStringLiteral("BusinessFrom"), QStringLiteral("FD_JSAPI_OpenFile"));
    const bool openDialog = options->getBool(QStringLiteral("isOpenDialog"), true);

    std::unique_ptr<KCfdInputBoxBase> dialog(createCfdInputBox());
    if (!dialog)
        return call.fail(ErrorCode::Failed, QStringLiteral("inputBox is null"));
    QMap<QString, QString> results;
    dialog->init(nullptr, nullptr, params, results, false);
    QStringList files;
    dialog->exec(files, QApplication::activeWindow(), openDialog, {});

    QVariantMap answer;
    answer.insert(QStringLiteral("files"), files);
    if (results.contains(QStringLiteral("CloudFilePath"))) {
        for (const char* key :
             {"CloudFilePath", "CloudGroupIds", "CloudParentId", "DuplicateCloudFileId", "DuplicateAction"}) {
            QString name = QLatin1String(key);
            const QString value = results.value(name);
            name[0] = name[0].toLower();
            answer.insert(name, value);
        }
    }
    return call.succeed(answer);
}

HRESULT KJsApiFileSystem::showSelectFilePanel(MemberCall& call)
{
    std::unique_ptr<KCfdInputBoxBase> dialog(createCfdInputBox());
    if (!dialog)
        return call.fail(ErrorCode::Failed, QStringLiteral("empty handle"));
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    QMap<QString, QString> params;
    const QVariantMap values = jsonObjectToVariantMap(options.get());
    for (auto it = values.begin(); it != values.end(); ++it)
        params.insert(it.key(), it.value().toString());
    QMap<QString, QString> results;
    dialog->init(nullptr, nullptr, params, results, false);
    dialog->setPalette(KDrawHelper::getPaletteFromTheme(QStringLiteral("FileDialog")));
    dialog->setUseSystemFrame(false);
    const bool openDialog = !params.contains(QStringLiteral("IsOpen")) || params.value(QStringLiteral("IsOpen")) == "1";
    KCoreApplication* app = KCoreApplication::instance();
    QStringList files;
    dialog->exec(files, app ? app->mainWindow() : nullptr, openDialog, {});
    QVariantMap answer;
    for (auto it = results.begin(); it != results.end(); ++it)
        answer.insert(it.key(), it.value());
    return call.succeed(answer);
}
