#pragma once
// What the benchmarks read of their own process: memory from /proc/self/status, the peak reset
// through /proc/self/clear_refs, and the open descriptors.

#include <QByteArray>
#include <QDir>
#include <QFile>

// A "VmRSS:"-style field of /proc/self/status, in KiB; 0 when it cannot be read.
inline qint64 statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

// Starts "VmHWM:" afresh from the current resident size.
inline void resetPeakMemory()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

inline int openDescriptors() { return int(QDir(QStringLiteral("/proc/self/fd")).count()) - 2; }
