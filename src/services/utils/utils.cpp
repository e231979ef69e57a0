#include "services/utils/utils.h"

#include "qmr/pathgate.h"
#include "services/pathchecks.h"

#include "dorodaz/application.h"
#include "dorodaz/domainmgr.h"
#include "dorodaz/features.h"
#include "dorodaz/widgets/klitecolorsnapperwidget.h"
#include "qmr/kcmc.h"
#include "qmr/process.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <QBuffer>
#include <QClipboard>
#include <QColorDialog>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QPointer>
#include <QScreen>
#include <QSet>

#include <algorithm>

namespace {

const QString kMissing = QStringLiteral("missing required parameters.");
const QString kWrongParameters = QStringLiteral("wrong parameters.");
const QString kNoClipboard = QStringLiteral("Clipboard is empty.");
const QString kNoScreen = QStringLiteral("Screen is empty.");
const QString kNoColor = QStringLiteral("color is invalid.");

QVariantMap geometry(const QPoint& topLeft, const QSize& size)
{
    return {
        {QStringLiteral("x"), dpiUnscaled(topLeft.x())},
        {QStringLiteral("y"), dpiUnscaled(topLeft.y())},
        {QStringLiteral("w"), dpiUnscaled(size.width())},
        {QStringLiteral("h"), dpiUnscaled(size.height())},
    };
}

QWidget* mainWindow()
{
    KCoreApplication* app = KCoreApplication::instance();
    return app ? app->mainWindow() : nullptr;
}

// A value the page gave as a list of texts; empty (and `present` false) when absent or null.
QStringList textList(IJSONValue* options, const QString& key, bool& present)
{
    KJSVariant value;
    options->getValue(key, value);
    present = !value.isNullOrEmpty();
    return present ? variantToQVariant(value).toStringList() : QStringList();
}

const QSet<QString>& supportedImageSuffixes()
{
    static const QSet<QString> suffixes = [] {
        QSet<QString> names;
        for (const QByteArray& format : QImageReader::supportedImageFormats())
            names.insert(QString::fromUtf8(format));
        return names;
    }();
    return suffixes;
}

} // namespace

void KJsApiUtils::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiUtils>(list)
        .method<&KJsApiUtils::setTextToClipboard>(u"setTextToClipboard", {param::text})
        .method<&KJsApiUtils::getClipboardText>(u"getClipboardText")
        .method<&KJsApiUtils::setImageToClipboard>(u"setImageToClipboard", {param::text})
        .method<&KJsApiUtils::getPrimaryScreenGeometry>(u"getPrimaryScreenGeometry")
        .method<&KJsApiUtils::getAllScreenGeometry>(u"getAllScreenGeometry", {param::boolean})
        .method<&KJsApiUtils::getCurrentScreenGeometry>(u"getCurrentScreenGeometry")
        .method<&KJsApiUtils::pickColor>(u"pickColor")
        .method<&KJsApiUtils::getPictureFilepath>(u"getPictureFilepath", {param::object})
        .method<&KJsApiUtils::startDetach>(u"startDetach", {param::object}, kDefaultFlags, VT_BOOL)
        .method<&KJsApiUtils::getSnapperColor>(u"getSnapperColor")
        .method<&KJsApiUtils::getParamExtra>(u"getParamExtra", {param::object})
        .method<&KJsApiUtils::inBlacvOvirivuvDir>(u"inBlacvOvirivuvDir", {param::text})
        .method<&KJsApiUtils::getCsrf>(u"getCsrf");
}

HRESULT KJsApiUtils::setTextToClipboard(MemberCall& call)
{
    const QString text = call.text(0);
    if (text.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Text is empty."));
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return call.fail(ErrorCode::Failed, kNoClipboard);
    clipboard->setText(text, QClipboard::Clipboard);
    return call.succeed();
}

HRESULT KJsApiUtils::getClipboardText(MemberCall& call)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return call.fail(ErrorCode::Failed, kNoClipboard);
    return call.succeed(clipboard->text(QClipboard::Clipboard));
}

HRESULT KJsApiUtils::setImageToClipboard(MemberCall& call)
{
    const QString path = pagePath(call.text(0));
    if (path.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Path is empty."));
    // Read only from a regular file: a pipe or a device would hold the host.
    const qmr::gate::Opened source(qmr::gate::openToRead(path));
    QFile file;
    QImage image;
    if (source.isValid() && file.open(source.fd(), QIODevice::ReadOnly))
        image.load(&file, nullptr);
    if (image.isNull())
        return call.fail(ErrorCode::Failed, QStringLiteral("Image is empty."));
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return call.fail(ErrorCode::Failed, kNoClipboard);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    auto* mime = new QMimeData;
    mime->setData(QStringLiteral("PNG"), png);
    mime->setImageData(image);
    clipboard->setMimeData(mime, QClipboard::Clipboard);
    return call.succeed();
}

HRESULT KJsApiUtils::getPrimaryScreenGeometry(MemberCall& call)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return call.fail(ErrorCode::Failed, kNoScreen);
    const QRect area = screen->availableGeometry();
    return call.succeed(geometry(area.topLeft(), area.size()));
}

HRESULT KJsApiUtils::getAllScreenGeometry(MemberCall& call)
{
    const bool available = call.boolean(0);
    QVariantList screens;
    for (QScreen* screen : QGuiApplication::screens()) {
        if (!screen)
            continue;
        const QRect area = available ? screen->availableGeometry() : screen->geometry();
        QVariantMap item = geometry(area.topLeft(), area.size());
        item.insert(QStringLiteral("name"), screen->name());
        screens.append(item);
    }
    return call.succeed(QVariant(screens));
}

HRESULT KJsApiUtils::getCurrentScreenGeometry(MemberCall& call)
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        return call.fail(ErrorCode::Failed, kNoScreen);
    return call.succeed(geometry(screen->geometry().topLeft(), screen->availableGeometry().size()));
}

HRESULT KJsApiUtils::pickColor(MemberCall& call)
{
    const QColor color = QColorDialog::getColor(Qt::white, mainWindow(), QString(), {});
    if (!color.isValid())
        return call.fail(ErrorCode::Failed, kNoColor);
    return call.succeed(KDrawHelper::colorToCssRgba(color));
}

HRESULT KJsApiUtils::getPictureFilepath(MemberCall& call)
{
    const ComPtr<IJSONValue> options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    const QString path = pagePath(options->getString(QStringLiteral("path"), {}));
    if (path.isEmpty())
        return call.fail(ErrorCode::BadArgument, kMissing);
    const int maxCount = options->getInt(QStringLiteral("maxPictureNum"), 0);
    if (maxCount == 0)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("pictureNumIllegal"));
    bool present = false;
    const QStringList suffixes = textList(options.get(), QStringLiteral("suffix"), present);
    if (!present)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Suffix is empty."));
    return call.succeed(collectPictureFiles(path, maxCount, suffixes));
}

HRESULT KJsApiUtils::startDetach(MemberCall& call)
{
    const ComPtr<IJSONValue> options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    const QString program = pagePath(options->getString(QStringLiteral("program"), {}));
    if (program.isEmpty())
        return call.fail(ErrorCode::BadArgument, kMissing);
    bool present = false;
    const QStringList arguments = textList(options.get(), QStringLiteral("arguments"), present);
    if (!present)
        return call.fail(ErrorCode::BadArgument, kMissing);
    const QString workingDirectory = pagePath(options->getString(QStringLiteral("workingDirectory"), {}));
    // A program's arguments and names end at a NUL: such a start would run another command.
    if (holdsNul(program) || holdsNul(workingDirectory) ||
        std::any_of(arguments.cbegin(), arguments.cend(), [](const QString& a) { return holdsNul(a); }))
        return call.succeed(false);
    // "pid" only asks that the start take a place for the id; the id itself goes nowhere.
    qint64 pid = 0;
    const bool wantsPid = options->getInt(QStringLiteral("pid"), 0) >= 1;
    return call.succeed(
        qmr::deruz::KProcess::StartDetach(program, arguments, workingDirectory, wantsPid ? &pid : nullptr));
}

HRESULT KJsApiUtils::getSnapperColor(MemberCall& call)
{
    QPointer<KLiteColorSnapperWidget> snapper = new KLiteColorSnapperWidget(mainWindow(), QRect(), nullptr);
    snapper->exec();
    if (!snapper)
        return call.fail(ErrorCode::Failed, kNoColor);
    const QColor color = snapper->getSnappedColor();
    snapper->deleteLater();
    if (!color.isValid())
        return call.fail(ErrorCode::Failed, kNoColor);
    return call.succeed(KDrawHelper::colorToCssRgba(color));
}

HRESULT KJsApiUtils::getParamExtra(MemberCall& call)
{
    const ComPtr<IJSONValue> options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    QVariant value;
    if (!qmr::onlineparams::getParam_extra(options->getString(QStringLiteral("funcName"), {}),
                                           options->getString(QStringLiteral("keyName"), {}), value))
        return call.fail(ErrorCode::Failed, QStringLiteral("Online param does not exist."));
    return call.succeed(value.toString());
}

HRESULT KJsApiUtils::inBlacvOvirivuvDir(MemberCall& call)
{
    QString path = call.text(0);
    return call.succeed(!isLegalPath(path, path));
}

HRESULT KJsApiUtils::getCsrf(MemberCall& call)
{
    if (!qmr::kcmc::support("HeaderContainsCsrf") || !dorodaz::isSupported(0x40000))
        return call.fail(ErrorCode::Failed, QStringLiteral("Not an AI private network environment"));
    KCoreApplication* app = KCoreApplication::instance();
    IKDcService* dc = app ? app->dcService() : nullptr;
    KDomainMgr* domains = app ? app->getDomainMgr() : nullptr;
    if (!dc || !domains)
        return call.fail(ErrorCode::Failed, QStringLiteral("kcoreApp or dcService or DomainMgr is null"));
    KDcRecord record;
    dc->record(record);
    const QString token = KDomainMgr::parseKeyFromCookie(record.texts[3], QStringLiteral("csrf="));
    if (token.isEmpty())
        return call.fail(ErrorCode::Failed, QStringLiteral("CSRF token not found"));
    return call.succeed(QVariantMap{{QStringLiteral("csrf"), token}});
}

QString collectPictureFiles(const QString& folder, int maxCount, const QStringList& suffixes)
{
    if (folder.isEmpty() || maxCount == 0 || suffixes.isEmpty())
        return {};
    QSet<QString> wanted(suffixes.begin(), suffixes.end());
    wanted.intersect(supportedImageSuffixes());
    if (wanted.isEmpty())
        return {};
    QStringList filters;
    for (const QString& suffix : std::as_const(wanted))
        filters.append(QStringLiteral("*.") + suffix);
    const QFileInfoList files = QDir(folder).entryInfoList(filters, QDir::Files, QDir::Name);
    const int n = qMin(int(files.size()), maxCount);
    QStringList paths;
    for (int i = 0; i < n; ++i)
        paths.append(files[i].filePath());
    return paths.join(QLatin1Char(';'));
}
