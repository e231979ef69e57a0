/*
 * Plants an executable shell script at a chosen path and later reads back the argument list that
 * script saved when something started it. The constructor writes the script, awaitArguments()
 * waits for its output and consumes it, and started() only looks whether output is there.
 */
#pragma once
// A stand-in program that writes its arguments, one a line, beside itself.

#include "qtprinters.h"
#include "scriptpage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

class RecordingProgram
{
public:
    explicit RecordingProgram(const QString& path) : m_path(path)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile script(path);
        script.open(QIODevice::WriteOnly);
        // The list is written under a temporary name and then renamed, so whoever sees the .args
        // file finds it complete.
        script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args.tmp\"\nmv \"$0.args.tmp\" \"$0.args\"\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The arguments of the last start, once it has written them.
    QStringList awaitArguments()
    {
        const QString out = m_path + QStringLiteral(".args");
        if (!ScriptPage::waitFor([&] { return QFile::exists(out); }))
            return {QStringLiteral("<never started>")};
        QFile file(out);
        file.open(QIODevice::ReadOnly);
        QStringList args = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // A newline ends each argument, so the split leaves an empty last element: "a\nb\n" gives
        // "a", "b" and "". A start without arguments yields one empty string.
        args.removeLast();
        // With the output gone, the next call waits for a new start and started() is false until
        // then.
        file.remove();
        return args;
    }
    bool started() const { return QFile::exists(m_path + QStringLiteral(".args")); }
    const QString& path() const { return m_path; }

private:
    QString m_path;
};
