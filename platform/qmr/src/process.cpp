#include "qmr/process.h"
#include "qmr/dirs.h"
#include "qmr/kcmc.h"
#include "win32/launcher.h"
#include "win32/text.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <atomic>

namespace {

bool startProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory, qint64* pid)
{
    return win32::startDetached(program, arguments, workingDirectory, pid);
}

} // namespace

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

namespace {

std::atomic<KProcess::ProgramTest> g_test{nullptr};

// The file that would start, links resolved; empty when there is none. A '\' is a separator, as
// on the system the callers were written for, so that the file judged is the file the kernel reaches.
QString programFile(const QString& program)
{
    QString path = program;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QFileInfo info(path);
    return info.isFile() ? info.canonicalFilePath() : QString();
}

bool isSuiteLauncher(const QString& file)
{
    for (const QString& launcher : {dirs::launchExePath(), dirs::compactLaunchExePath()}) {
        if (!launcher.isEmpty() && programFile(launcher) == file)
            return true;
    }
    return false;
}

bool passesTest(const QString& file)
{
    const KProcess::ProgramTest test = g_test.load();
    return test && test(file);
}

} // namespace

void KProcess::setProgramTest(ProgramTest test) { g_test.store(test); }

bool KProcess::StartDetach(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                           qint64* pid)
{
    if (program.isEmpty())
        return false;
    // What starts is the file that was judged, not the text that named it.
    const QString file = programFile(program);
    if (file.isEmpty() || (!isSuiteLauncher(file) && !passesTest(file)))
        return false;
    return startProgram(file, arguments, workingDirectory, pid);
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
    // The desktop's own opener, never a program a caller names: it is handed only the document.
    return startProgram(opener, {target}, {}, nullptr) ? kStarted : kNoAssociation;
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
