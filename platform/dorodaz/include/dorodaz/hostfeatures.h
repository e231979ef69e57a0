#pragma once
// Host switches and process start as the host library offers them to extensions.

#include <QString>
#include <QStringList>

#include <functional>

namespace dorodaz {

// Whether the host runs with a feature; the host sets its features once at start.
bool isSupported(quint64 feature);
void setSupportedFeatures(quint64 features);

// Starts `exe` with `arguments`, a command line split as a shell would split it but never run by
// one; nothing is reported back.
void startProcess(const QString& exe, const QString& arguments);
// Replaces the way programs are started (the default starts them detached); empty restores it.
using ProcessStarter = std::function<void(const QString& exe, const QStringList& arguments)>;
void setProcessStarter(ProcessStarter starter);

} // namespace dorodaz
