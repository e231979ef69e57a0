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

// The extension of a file's name, without its dot, as Windows reads the name: dots and blanks at
// its end go, so "f.exe." and "f.exe " are "f.exe". Empty when the name has none.
QString extensionOf(const QString& path);
// Whether a file, by that extension, runs code: a program, a script or a launcher. The shell starts
// only a program of its own kind (".exe") and never hands one of these to the desktop's opener.
bool runsCode(const QString& path);

} // namespace win32
