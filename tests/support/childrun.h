#pragma once
// What the test wrappers share: run the program their arguments name, with the rest as its
// arguments and this program's own channels, while the event loop runs beside it.

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <functional>

// Runs `arguments` (the program first) until it ends, calling `ended` once the event loop is
// back; answers the program's exit code, or 1 when it could not start or did not exit by itself.
inline int runChild(QCoreApplication& app, QStringList arguments, const std::function<void()>& ended = {})
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QObject::connect(&child, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), &app, &QCoreApplication::quit);
    QObject::connect(&child, &QProcess::errorOccurred, &app, [&app](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            app.exit(1);
    });
    child.start(arguments.takeFirst(), arguments);
    const int status = app.exec();
    if (ended)
        ended();
    if (status != 0 || child.exitStatus() != QProcess::NormalExit)
        return 1;
    return child.exitCode();
}
