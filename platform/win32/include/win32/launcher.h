#pragma once
// How the shell layer starts programs: every start goes through one function, which a test may
// replace with a recorder.

#include <QStringList>

#include <cstdint>
#include <functional>

namespace win32 {

// Starts `program` (looked for on the PATH when it names no folder) detached from the host (setsid), its
// input from /dev/null and no descriptor of the host's but standard output and error; false when
// it did not start, or when the budget it counts against has kMostRunningOfBudget programs
// running. `pid` receives the program's process id.
bool startDetached(const QString& program, const QStringList& arguments, const QString& directory = {},
                   qint64* pid = nullptr);
inline constexpr int kMostRunningOfBudget = 16;
// Says which budget a program started now counts against (a page's, by its budget key); without
// one, every start counts against budget 0. Programs of a budget count until they have ended.
using LaunchBudget = std::function<std::int64_t()>;
void setLaunchBudget(LaunchBudget budget);
int runningPrograms(std::int64_t budget);
// Whether a program started now would be within its budget.
bool launchAllowed();

// Starts `program` detached; false when it did not start.
bool launchDetached(const QString& program, const QStringList& arguments, const QString& directory = {});
// Replaces the way programs are started; empty restores it.
using Launcher = std::function<bool(const QString& program, const QStringList& arguments, const QString& directory)>;
void setLauncher(Launcher launcher);

// The extension of a file's name, without its dot, as Windows reads the name: dots and blanks at
// its end go, so "f.exe." and "f.exe " are "f.exe". Empty when the name has none.
QString extensionOf(const QString& path);
// Whether a file, by that extension, runs code: a program, a script or a launcher. The shell starts
// only a program of its own kind (".exe") and never hands one of these to the desktop's opener.
bool runsCode(const QString& path);

} // namespace win32
