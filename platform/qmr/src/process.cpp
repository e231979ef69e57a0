#include "qmr/process.h"
#include "qmr/kcmc.h"
#include "win32/text.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace qmr::deruz {

bool KProcess::checkUrl(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !parsed.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

bool KProcess::StartDetach(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                           qint64* pid)
{
    if (program.isEmpty())
        return false;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached(pid);
}

} // namespace qmr::deruz

namespace qmr::kunsafe {

std::intptr_t KShellExecuteW(void*, const char16_t* verb, const char16_t* file, const char16_t*, const char16_t*, int)
{
    constexpr std::intptr_t kFileNotFound = 2;
    constexpr std::intptr_t kNoAssociation = 31;
    constexpr std::intptr_t kStarted = 42;
    const QString target = win32::toQString(file);
    if (target.isEmpty() || (verb && win32::toQString(verb) != QLatin1String("open")))
        return kNoAssociation;
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return kFileNotFound;
    // A launcher file would run whatever it names: the desktop opens documents and addresses only.
    if (target.endsWith(QLatin1String(".desktop"), Qt::CaseInsensitive))
        return kNoAssociation;
    return deruz::KProcess::StartDetach(opener, {target}, {}, nullptr) ? kStarted : kNoAssociation;
}

} // namespace qmr::kunsafe

namespace qmr::product {
bool isIndependentMode(bool)
{
    return kcmc::value(QStringLiteral("product"), QStringLiteral("independentMode"), nullptr).toBool();
}
} // namespace qmr::product

namespace qmr::sandbox {
bool isCefSandboxEnable()
{
    return kcmc::value(QStringLiteral("sandbox"), QStringLiteral("cefSandbox"), nullptr).toBool();
}
} // namespace qmr::sandbox

namespace qmr::onlineparams {
bool getParam_extra(const QString& funcName, const QString& keyName, QVariant& value)
{
    bool found = false;
    const QVariant v = kcmc::value(QStringLiteral("onlineparams"), funcName + QLatin1Char('.') + keyName, &found);
    if (found)
        value = v;
    return found;
}
} // namespace qmr::onlineparams
