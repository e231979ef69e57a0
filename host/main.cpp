// dorodaz-host: shows a page that has the native objects.

#include "commandline.h"
#include "hostrun.h"
#include "hostsetup.h"
#include "localservices.h"
#include "skinscheme.h"
#include "watchdog.h"

#include "dorodaz/application.h"
#include "dorodaz/profile.h"
#include "dorodaz/script/scriptcore.h"
#include "dorodaz/script/tracer.h"
#include "qmr/unfinished.h"
#include "win32/mapping.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

using namespace dorodaz;
using namespace dorodaz::host;

namespace {

// How long past the time-out a headless run has to end by itself before the watchdog ends it.
constexpr std::chrono::milliseconds kWatchdogGrace{2000};

int fail(const QString& message)
{
    std::fprintf(stderr, "dorodaz-host: %s\n", qPrintable(message));
    return 1;
}

// Qt's window system aborts a program it finds no display for; the host says what to do instead.
bool displayMissing()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM").section(QLatin1Char(':'), 0, 0) == QLatin1String("offscreen"))
        return false;
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    QUrl page;
    QString usageError = parsed.error;
    if (usageError.isEmpty() && !parsed.options.page.isEmpty()) {
        page = pageUrl(parsed.options.page, QDir::currentPath());
        if (page.isEmpty())
            usageError = QStringLiteral("not a page address: %1").arg(parsed.options.page);
    }
    if (!usageError.isEmpty()) {
        std::fprintf(stderr, "dorodaz-host: %s\n%s", qPrintable(usageError), qPrintable(usageText()));
        return 2;
    }
    const HostOptions& options = parsed.options;
    if (!options.headless && displayMissing())
        return fail(QStringLiteral("no display: run with --headless"));
    // Headless, the run and the host's end after it are bounded, however stuck the GUI thread is.
    std::unique_ptr<KWatchdog> watchdog;
    if (options.headless)
        watchdog = std::make_unique<KWatchdog>(
            std::chrono::milliseconds(std::llround(options.timeoutSeconds * 1000)) + kWatchdogGrace,
            QStringLiteral("dorodaz-host: timed out after %1 s, and the host did not end\n")
                .arg(options.timeoutSeconds)
                .toStdString());

    if (!KProfile::open(options.profile))
        return fail(QStringLiteral("cannot open the profile %1")
                        .arg(options.profile.isEmpty() ? KProfile::defaultPath() : options.profile));
    setFolderVariables();
    // Byte buffers of a host that died stay in shared memory until someone removes them.
    win32::removeLeftoverMappings();
    // So do the files a killed host was writing beside their names.
    qmr::gate::removeUnfinished();

    std::vector<char*> qtArguments = browserArguments(argv[0], options.headless);
    int qtArgc = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    KSkinSchemeHandler::registerScheme();
    KCoreApplication app(qtArgc, qtArguments.data());

    if (page.isEmpty()) {
        page = startPage(QCoreApplication::applicationDirPath());
        if (page.isEmpty())
            return fail(QStringLiteral("the start page is missing"));
    }
    if (page.isLocalFile() && !QFileInfo(page.toLocalFile()).isFile())
        return fail(QStringLiteral("no such page: %1").arg(page.toLocalFile()));

    QMap<QString, JsApiObjFactory> factories;
    QString error;
    if (!loadObjects(factories, error))
        return fail(QStringLiteral("cannot load the objects: %1").arg(error));
    KLocalServices services;
    KScriptCore core;
    core.setFactories(factories);
    // DORODAZ_TRACE_MEMBERS=1 writes every member call to the log.
    KLogMemberTracer tracer;
    if (qEnvironmentVariableIntValue("DORODAZ_TRACE_MEMBERS"))
        core.setMemberTracer(&tracer);
    SetTBXJSCore(&core);

    int status = 0;
    {
        KHostRun run(options, page, core, services.browserCookies());
        run.start();
        status = app.exec();
    }
    SetTBXJSCore(nullptr);
    return status;
}
