#include "dorodaz/hostfeatures.h"

#include "win32/launcher.h"

#include <QProcess>

#include <mutex>

namespace dorodaz {
namespace {
std::mutex g_starterMutex;
ProcessStarter g_starter;
} // namespace

void startProcess(const QString& exe, const QString& arguments)
{
    const QStringList list = QProcess::splitCommand(arguments);
    ProcessStarter starter;
    {
        std::lock_guard lock(g_starterMutex);
        starter = g_starter;
    }
    if (starter)
        starter(exe, list);
    else
        win32::startDetached(exe, list);
}

void setProcessStarter(ProcessStarter starter)
{
    std::lock_guard lock(g_starterMutex);
    g_starter = std::move(starter);
}

} // namespace dorodaz
