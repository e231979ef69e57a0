#include "hostsetup.h"

#include "dorodaz/profile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibrary>

#include <unistd.h>

namespace dorodaz::host {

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

std::vector<char*> browserArguments(char* program, bool headless)
{
    // Chromium reads its switches from the application's arguments; the program's own are not for it.
    std::vector<char*> arguments{program};
    if (headless) {
        // Offscreen alone aborts: Qt Quick must draw in software too.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        arguments.push_back(const_cast<char*>("--disable-gpu"));
    }
    // No flag exposes the engine's collector: a page script of any world could call it. The bridge
    // has the engine collect by the memory it holds (docs/architecture.md).
    const QByteArray given = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // The browser's sandbox cannot start as root.
    if (geteuid() == 0)
        arguments.push_back(const_cast<char*>("--no-sandbox"));
    // Switches given in QTWEBENGINE_CHROMIUM_FLAGS take the place of the arguments' own, so these
    // join them there.
    if (!given.isEmpty()) {
        QByteArray flags = given;
        for (std::size_t i = 1; i < arguments.size(); ++i)
            flags += ' ' + QByteArray(arguments[i]);
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    return arguments;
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

} // namespace dorodaz::host
