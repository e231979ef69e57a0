#pragma once
// What the benchmarks read of another process, such as the host they started: its resident
// memory, open descriptors and threads, from /proc.

#include <QDir>
#include <QFile>
#include <QRegularExpression>

struct HostSample
{
    double rssKb = 0;
    double fds = 0;
    double threads = 0;
};

inline int procEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size();
}

inline HostSample sampleProcess(qint64 pid)
{
    HostSample s;
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (status.open(QIODevice::ReadOnly)) {
        const QRegularExpression rss(QStringLiteral("^VmRSS:\\s+(\\d+)"), QRegularExpression::MultilineOption);
        const auto match = rss.match(QString::fromLatin1(status.readAll()));
        if (match.hasMatch())
            s.rssKb = match.captured(1).toDouble();
    }
    s.fds = procEntries(QStringLiteral("/proc/%1/fd").arg(pid));
    s.threads = procEntries(QStringLiteral("/proc/%1/task").arg(pid));
    return s;
}
