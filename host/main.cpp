// dorodaz-host: shows a page that has the native objects.

#include "commandline.h"
#include "hostrun.h"
#include "localservices.h"

#include "dorodaz/application.h"
#include "dorodaz/profile.h"
#include "dorodaz/script/scriptcore.h"
#include "dorodaz/script/tracer.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace dorodaz;
using namespace dorodaz::host;

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "dorodaz-host: %s\n", qPrintable(message));
    return 1;
}

// The library asks for the Windows folders by these names; here they lie in the profile.
void setFolderVariables()
{
    const std::pair<const char*, const char*> folders[] = {
        {"TEMP", "temp"}, {"APPDATA", "appdata/roaming"}, {"LOCALAPPDATA", "appdata/local"}};
    for (const auto& [name, folder] : folders) {
        if (!qEnvironmentVariableIsEmpty(name))
            continue;
        const QString path = KProfile::filePath(QLatin1String(folder));
        QDir().mkpath(path);
        qputenv(name, QDir::toNativeSeparators(path).toLocal8Bit());
    }
    // Qt wants a private runtime folder; a session without one (CI, root shells) gets the profile's.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = KProfile::filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
}

// The extension library lies beside the program; the host loads it rather than links it.
bool loadObjects(QMap<QString, JsApiObjFactory>& factories, QString& error)
{
    using Export = void (*)(QMap<QString, JsApiObjFactory>*);
    QLibrary library(QCoreApplication::applicationDirPath() + QLatin1String("/libdorodazjsapi.so"));
    const auto fill = reinterpret_cast<Export>(library.resolve("DudEduZadovuzivUrIvuRav"));
    if (!fill) {
        error = library.errorString();
        return false;
    }
    fill(&factories); // the library stays loaded: its objects live until the pages go
    return true;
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

    if (!KProfile::open(options.profile))
        return fail(QStringLiteral("cannot open the profile %1")
                        .arg(options.profile.isEmpty() ? KProfile::defaultPath() : options.profile));
    setFolderVariables();

    // Chromium reads its switches from the application's arguments; ours are not for it.
    std::vector<char*> qtArguments{argv[0]};
    if (options.headless) {
        // Offscreen alone aborts: Qt Quick must draw in software too.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        qtArguments.push_back(const_cast<char*>("--disable-gpu"));
    }
    // The browser's sandbox cannot start as root.
    if (geteuid() == 0)
        qtArguments.push_back(const_cast<char*>("--no-sandbox"));
    int qtArgc = int(qtArguments.size());
    qtArguments.push_back(nullptr);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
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
        KHostRun run(options, page, core);
        run.start();
        status = app.exec();
    }
    SetTBXJSCore(nullptr);
    return status;
}
