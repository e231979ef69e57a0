#include "fsfixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

FileSystemTest::FileSystemTest()
{
    const QString bin = scratch() + "/.bin";
    QDir().mkpath(bin);
    QFile opener(bin + "/xdg-open");
    opener.open(QIODevice::WriteOnly);
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$DZ_OPENED\"\n");
    opener.close();
    opener.setPermissions(opener.permissions() | QFile::ExeOwner);
    qputenv("DZ_OPENED", QString(bin + "/opened.log").toUtf8());
    qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
}

QString FileSystemTest::file(const QString& name, const QByteArray& data) const
{
    QString path = scratch() + "/" + name;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

QByteArray FileSystemTest::contents(const QString& path) const
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList FileSystemTest::opened() const
{
    QFile f(scratch() + "/.bin/opened.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts) : QStringList();
}
