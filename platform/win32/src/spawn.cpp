#include "win32/launcher.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace win32 {

namespace {

std::mutex g_mutex;
LaunchBudget g_budget;
std::map<std::int64_t, int> g_running; // budget key -> programs started and not yet ended

// Frees a program's place in its budget once it has ended, and reaps it, so that no started
// program stays behind as a zombie of the host.
void awaitEnd(pid_t pid, std::int64_t budget)
{
    std::thread([pid, budget] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        std::lock_guard lock(g_mutex);
        if (--g_running[budget] <= 0)
            g_running.erase(budget);
    }).detach();
}

// Owns the spawn attributes and file actions for the one start they are made for.
struct SpawnSetup
{
    SpawnSetup()
    {
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

void setLaunchBudget(LaunchBudget budget)
{
    std::lock_guard lock(g_mutex);
    g_budget = std::move(budget);
}

int runningPrograms(std::int64_t budget)
{
    std::lock_guard lock(g_mutex);
    const auto it = g_running.find(budget);
    return it == g_running.end() ? 0 : it->second;
}

bool launchAllowed()
{
    std::lock_guard lock(g_mutex);
    const std::int64_t budget = g_budget ? g_budget() : 0;
    const auto it = g_running.find(budget);
    return it == g_running.end() || it->second < kMostRunningOfBudget;
}

bool startDetached(const QString& program, const QStringList& arguments, const QString& directory, qint64* pid)
{
    if (program.isEmpty())
        return false;
    std::int64_t budget = 0;
    {
        std::lock_guard lock(g_mutex);
        budget = g_budget ? g_budget() : 0;
        if (g_running[budget] >= kMostRunningOfBudget)
            return false;
        // Counted before it starts, so that starts on other threads see it.
        ++g_running[budget];
    }
    const auto uncount = [budget] {
        std::lock_guard lock(g_mutex);
        if (--g_running[budget] <= 0)
            g_running.erase(budget);
    };

    std::vector<QByteArray> texts{QFile::encodeName(program)};
    for (const QString& argument : arguments)
        texts.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    // The program gets nothing of the host but its standard output and error: no socket, lock,
    // log or mapping the host or its browser holds, and no input it could wait on. It is detached
    // from the host's terminal and process group (setsid), with the signals as a fresh process has them.
    SpawnSetup setup;
    ::posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
    const QByteArray folder = QFile::encodeName(directory);
    if (!folder.isEmpty())
        ::posix_spawn_file_actions_addchdir_np(&setup.actions, folder.constData());
    sigset_t mask;
    sigemptyset(&mask);
    ::posix_spawnattr_setsigmask(&setup.attributes, &mask);
    sigfillset(&mask);
    sigdelset(&mask, SIGKILL);
    sigdelset(&mask, SIGSTOP);
    ::posix_spawnattr_setsigdefault(&setup.attributes, &mask);
    ::posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    pid_t child = 0;
    // A bare name is looked for on the PATH, as a shell would.
    const bool searched = !program.contains(QLatin1Char('/'));
    const int error = searched
                          ? ::posix_spawnp(&child, argv[0], &setup.actions, &setup.attributes, argv.data(), environ)
                          : ::posix_spawn(&child, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
    if (error != 0) {
        uncount();
        return false;
    }
    awaitEnd(child, budget);
    if (pid)
        *pid = child;
    return true;
}

} // namespace win32
