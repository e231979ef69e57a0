#pragma once
// How the shell layer starts programs: every start goes through one function, which a test may
// replace with a recorder.

#include <QStringList>

#include <functional>

namespace win32 {

// Starts `program` detached; false when it did not start.
bool launchDetached(const QString& program, const QStringList& arguments, const QString& directory = {});
// Replaces the way programs are started; empty restores it.
using Launcher = std::function<bool(const QString& program, const QStringList& arguments, const QString& directory)>;
void setLauncher(Launcher launcher);

} // namespace win32
