#pragma once
// Runs the host program headless on one page with a fresh profile, handing each line the page
// prints to `onLine` with the host's process id, so that a benchmark can sample the host then.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <functional>

// True when the host ended by itself with status 0.
inline bool runHostPage(const QString& host, const QString& page, int timeoutSeconds,
                        const std::function<void(const QByteArray& line, qint64 pid)>& onLine)
{
    QTemporaryDir profile;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(host,
                  {"--headless", "--profile", profile.path(), "--timeout", QString::number(timeoutSeconds), page});
    if (!process.waitForStarted())
        return false;
    QByteArray pending;
    while (process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(100);
        pending += process.readAllStandardOutput();
        for (int end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            onLine(line, process.processId());
        }
    }
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}
