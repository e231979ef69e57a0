#include "dorodaz/usagedetail.h"

#include "dorodaz/profile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace {

QString detailFile() { return dorodaz::KProfile::filePath(QStringLiteral("usage/detail.json")); }

QJsonObject readDetail() { return dorodaz::KProfile::readObject(detailFile()); }

QString machineDigest()
{
    for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
        QFile file{QLatin1String(path)};
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray id = file.readAll().trimmed();
            if (!id.isEmpty())
                return QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Md5).toHex().toUpper());
        }
    }
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

// The id under `key`, made and written back the first time it is asked for.
QString keptId(const QString& key, QString (*make)())
{
    QJsonObject detail = readDetail();
    QString id = detail.value(key).toString();
    if (!id.isEmpty() || detailFile().isEmpty())
        return id;
    QString made = make();
    detail.insert(key, made);
    dorodaz::KProfile::writeAtomically(detailFile(), QJsonDocument(detail).toJson());
    return made;
}

QString newGuid() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

} // namespace

QString KDcInfoCDetail::getVersion()
{
    const QString version = readDetail().value(QStringLiteral("version")).toString();
    return version.isEmpty() ? QCoreApplication::applicationVersion() : version;
}

QString KDcInfoCDetail::getGuid() { return keptId(QStringLiteral("guid"), &newGuid); }
QString KDcInfoCDetail::getUuid() { return keptId(QStringLiteral("uuid"), &newUuid); }
QString KDcInfoCDetail::getHdid3() { return keptId(QStringLiteral("hdid"), &machineDigest); }
QString KDcInfoCDetail::getMC() { return readDetail().value(QStringLiteral("channel")).toString(); }
