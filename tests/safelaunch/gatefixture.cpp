#include "gatefixture.h"

#include "dorodaz/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

GateTest::GateTest()
{
    dorodaz::KProfile::open(m_profile.path());
    QDir().mkpath(addons());
    QDir().mkpath(appData());
    qputenv("APPDATA", appData().toUtf8());
    const QString bin = outside() + "/bin";
    file(bin + "/xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"$DZ_OPENED\"\n", true);
    qputenv("DZ_OPENED", QString(outside() + "/opened.log").toUtf8());
    qputenv("PATH", (bin + ":" + qEnvironmentVariable("PATH")).toUtf8());
}

QString GateTest::file(const QString& path, const QByteArray& contents, bool executable) const
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(contents);
    f.close();
    if (executable)
        f.setPermissions(f.permissions() | QFile::ExeOwner);
    return path;
}

bool GateTest::install(const QString& addon, const QString& folder) const
{
    const QString name = "lib" + addon + ".so";
    QDir().mkpath(folder);
    return QFile::copy(QStringLiteral(DZ_ADDONS_DIR "/%1/%2").arg(addon, name), folder + "/" + name);
}

QStringList GateTest::opened() const
{
    QFile f(outside() + "/opened.log");
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

QString GateTest::hostLog() const
{
    QFile f(profile() + "/logs/host.log");
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
