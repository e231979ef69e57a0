#pragma once
// Process start as the host library offers it to extensions.

#include <QString>
#include <QStringList>

#include <functional>

namespace dorodaz {

// Starts `exe` with `arguments`, a command line split as a shell would split it but never run by
// one; nothing is reported back.
void startProcess(const QString& exe, const QString& arguments);
// Replaces the way programs are started (the default starts them detached); empty restores it.
using ProcessStarter = std::function<void(const QString& exe, const QStringList& arguments)>;
void setProcessStarter(ProcessStarter starter);

} // namespace dorodaz
