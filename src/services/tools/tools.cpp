#include "services/tools/tools.h"

#include "services/tools/compress.h"

#include "dorodaz/application.h"
#include "dorodaz/domainmgr.h"
#include "dorodaz/features.h"
#include "dorodaz/widgets/klitecontentdlg.h"
#include "qmr/dirs.h"
#include "qmr/process.h"
#include "qmr/runtime.h"
#include "services/pathchecks.h"
#include "values/kjsonvalue.h"
#include "win32/launcher.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <array>
#include <utility>

namespace {

const QString kMissing = QStringLiteral("missing required parameters.");
const QString kWrongParameters = QStringLiteral("wrong parameters.");

bool startLauncher(const QString& launcher, const QStringList& arguments)
{
    return qmr::deruz::KProcess::StartDetach(launcher, arguments, QString(), nullptr);
}

// Percent-encodes a query value; an escape already written as %XX stays as it is.
QString encodeQueryValue(const QString& value)
{
    const QByteArray bytes = value.toUtf8();
    QByteArray out;
    const auto isHex = [](char c) { return QByteArrayLiteral("0123456789abcdefABCDEF").contains(c); };
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '%' && i + 2 < bytes.size() && isHex(bytes[i + 1]) && isHex(bytes[i + 2])) {
            out += bytes.mid(i, 3);
            i += 2;
        } else {
            out += QByteArray(1, c).toPercentEncoding();
        }
    }
    return QString::fromLatin1(out);
}

} // namespace

void KJsApiTools::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiTools>(list)
        .method<&KJsApiTools::openUrl>(u"openUrl", {param::text})
        .method<&KJsApiTools::openInnerUrl>(u"openInnerUrl", {param::text})
        .method<&KJsApiTools::getDomainUrl>(u"getDomainUrl", {param::text})
        .method<&KJsApiTools::launchProcessByOrv>(u"launchProcessByOrv", {param::text})
        .method<&KJsApiTools::getIntranetType>(u"getIntranetType")
        .method<&KJsApiTools::compress>(u"compress", {param::object}, MemberFlags{0x80})
        .method<&KJsApiTools::decompress>(u"decompress", {param::object}, MemberFlags{0x80})
        .method<&KJsApiTools::showConfirmDlg>(u"showConfirmDlg", {param::object})
        .method<&KJsApiTools::sendMail>(u"sendMail", {param::object});
}

HRESULT KJsApiTools::openUrl(MemberCall& call)
{
    const QString url = call.text(0);
    if (url.isEmpty())
        return call.fail(ErrorCode::BadArgument, kMissing);
    if (holdsNul(url) || !qmr::deruz::KProcess::checkUrl(url))
        return call.fail(ErrorCode::BadArgument, QStringLiteral("Url is invalid."));
    // The desktop's opener is a program the page starts: none starts past the page's bound.
    if (!win32::launchAllowed())
        return call.succeed(false);
    return call.succeed(QDesktopServices::openUrl(QUrl(url, QUrl::TolerantMode)));
}

HRESULT KJsApiTools::openInnerUrl(MemberCall& call)
{
    const QString url = call.text(0);
    if (url.isEmpty())
        return call.fail(ErrorCode::BadArgument, kMissing);
    return call.succeed(::openInnerUrl(url));
}

HRESULT KJsApiTools::getDomainUrl(MemberCall& call)
{
    const QString key = call.text(0);
    if (key.isEmpty())
        return call.fail(ErrorCode::BadArgument, kMissing);
    KCoreApplication* app = KCoreApplication::instance();
    if (!app)
        return call.fail(ErrorCode::Failed, QStringLiteral("KcoreApp is not available."));
    KDomainMgr* domains = app->getDomainMgr();
    if (!domains)
        return call.fail(ErrorCode::Failed, QStringLiteral("Domain manager is not available."));
    return call.succeed(domains->getDomainUrl(key));
}

HRESULT KJsApiTools::launchProcessByOrv(MemberCall& call)
{
    const QString path = QDir::toNativeSeparators(pagePath(call.text(0)));
    if (path.isEmpty() || !QFile::exists(path))
        return call.fail(ErrorCode::BadArgument, QStringLiteral("File does not exist."));
    return call.succeed(launchProcessWithFile(path));
}

HRESULT KJsApiTools::getIntranetType(MemberCall& call)
{
    // The newest environment first: a host that supports several flags is in the newest of them.
    static constexpr std::array<std::pair<quint64, const char*>, 3> types{{
        {0x40000, "newIntranet"},
        {128, "oldIntranet"},
        {8, "public"},
    }};
    for (const auto& [flag, name] : types) {
        if (dorodaz::isSupported(flag))
            return call.succeed(QString::fromLatin1(name));
    }
    return call.succeed(QStringLiteral("intranetVersion7"));
}

HRESULT KJsApiTools::compress(MemberCall& call)
{
    KCompressApiHandle* handle = KCompressApiHandle::instance();
    if (!handle)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("KCompressApiHandle is empty."));
    return handle->compress(call);
}

HRESULT KJsApiTools::decompress(MemberCall& call)
{
    KCompressApiHandle* handle = KCompressApiHandle::instance();
    if (!handle)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("KCompressApiHandle is empty."));
    return handle->decompress(call);
}

HRESULT KJsApiTools::showConfirmDlg(MemberCall& call)
{
    const ComPtr<IJSONValue> options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    KCoreApplication* app = KCoreApplication::instance();
    KLiteContentDlg dialog(app ? app->mainWindow() : nullptr, 0);
    dialog.setTitle(options->getString(QStringLiteral("caption"), {}));
    dialog.setContent(options->getString(QStringLiteral("content"), {}));
    dialog.setButtonText(KLiteContentDlg::LeftButton, options->getString(QStringLiteral("leftBtnText"), {}));
    dialog.setButtonResult(KLiteContentDlg::LeftButton, options->getInt(QStringLiteral("leftBtnResult"), 0));
    dialog.setButtonVisible(KLiteContentDlg::LeftButton, options->getBool(QStringLiteral("leftBtnVisible"), false));
    dialog.setButtonText(KLiteContentDlg::MainButton, options->getString(QStringLiteral("btnText"), {}));
    dialog.setButtonResult(KLiteContentDlg::MainButton, options->getInt(QStringLiteral("btnResult"), 1));
    dialog.setButtonVisible(KLiteContentDlg::MainButton, true);
    dialog.setCheckBoxVisible(options->getBool(QStringLiteral("checkBoxVisible"), false));
    dialog.setCheckBoxText(options->getString(QStringLiteral("checkBoxText"), {}));
    if (options->contains(QStringLiteral("isTitleHitSupported")))
        dialog.setTitleHitTest(options->getBool(QStringLiteral("isTitleHitSupported"), false));
    const int result = dialog.exec();
    ComPtr<KJSONValue> answer = makeJsonObject();
    answer->setBool(QStringLiteral("confirm"), result == 1);
    answer->setBool(QStringLiteral("isChecked"), dialog.isChecked());
    return call.succeedObject(answer.get());
}

HRESULT KJsApiTools::sendMail(MemberCall& call)
{
    const ComPtr<IJSONValue> options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, kWrongParameters);
    const QString recipient = options->contains(QStringLiteral("mailto"))
                                  ? options->getString(QStringLiteral("mailto"), {})
                                  : QStringLiteral(DZ_DEFAULT_MAIL_RECIPIENT);
    QString error;
    shellExecuteOpen(mailAddress(recipient, options->getString(QStringLiteral("subject"), {})), error);
    return call.succeed(error.isEmpty());
}

bool openInnerUrl(const QString& url)
{
    QStringList arguments;
    if (qmr::product::isIndependentMode(false))
        arguments << QStringLiteral("/%1").arg(qmr::appName());
    const QString page = QStringLiteral("plugin://pageBrowser?") + QString::fromLatin1(url.toUtf8().toBase64());
    arguments << QStringLiteral("/ardentis") << page << QStringLiteral("/:showtofront");
    return startLauncher(qmr::dirs::launchExePath(), arguments);
}

QString suiteAppForFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    const QString suffix = QFileInfo(path).suffix();
    for (const char* key : {"orv", "grd", "slv", "pdf"}) {
        if (dorodaz::checkIsOrvOfficeSupport(QString::fromLatin1(key), suffix))
            return QString::fromLatin1(key);
    }
    return {};
}

bool launchProcessWithFile(const QString& path)
{
    if (!qmr::product::isIndependentMode(false))
        return startLauncher(qmr::dirs::compactLaunchExePath(), {path});
    const QString key = suiteAppForFile(path);
    if (key.isEmpty())
        return false;
    return startLauncher(qmr::dirs::compactLaunchExePath(),
                         {QStringLiteral("/ardentis"), QLatin1Char('/') + key, path});
}

QString mailAddress(const QString& recipient, const QString& subject)
{
    QString address = QStringLiteral("mailto:%1").arg(recipient);
    if (!subject.isEmpty()) {
        address += recipient.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?');
        address += QStringLiteral("subject=") + encodeQueryValue(subject);
    }
    return address;
}

void shellExecuteOpen(const QString& target, QString& error)
{
    const std::intptr_t instance = qmr::kunsafe::KShellExecuteW(
        nullptr, u"open", reinterpret_cast<const char16_t*>(target.utf16()), nullptr, nullptr, 1);
    if (static_cast<qint64>(instance) < 33)
        error = QStringLiteral("ShellExecute Error:%1").arg(static_cast<qint64>(instance));
}
