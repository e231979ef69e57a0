#pragma once
// What the benchmarks and page_runner read of another process, such as the host they started: its
// resident memory, open descriptors and threads, from /proc.

#include <QDir>
#include <QFile>
#include <QRegularExpression>

struct HostSample
{
    double rssKb = 0;
    double fds = 0;
    double threads = 0;
    // Of the threads, the workers of Qt's thread pool and of the browser engine's. They come with
    // load and go when idle for a while, up to each pool's fixed size; the rest are counted exactly.
    double poolWorkers = 0;
};

inline bool isPoolWorker(const QByteArray& name)
{
    return name.startsWith("Thread (pooled)") || name.startsWith("ThreadPoolForeg") ||
           name.startsWith("ThreadPoolBackg");
}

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
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    s.threads = threads.size();
    for (const QString& thread : threads) {
        QFile name(tasks + QLatin1Char('/') + thread + QStringLiteral("/comm"));
        if (name.open(QIODevice::ReadOnly) && isPoolWorker(name.readAll()))
            ++s.poolWorkers;
    }
    return s;
}
