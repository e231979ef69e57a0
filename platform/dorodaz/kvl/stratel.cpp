#include "dorodaz/kvl/stratel.h"

#include "dorodaz/profile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace dorodaz::kvl {

namespace {

QString switchesFile() { return KProfile::filePath(QStringLiteral("remote/switches.json")); }
QString dataFile() { return KProfile::filePath(QStringLiteral("remote/configdata.json")); }

bool write(const QString& path, const QJsonObject& content)
{
    if (path.isEmpty())
        return false;
    QDir().mkpath(QFileInfo(path).absolutePath());
    return KProfile::writeAtomically(path, QJsonDocument(content).toJson());
}

// Posts the report, so that it comes after the call that asked for it.
template <class... Args> void report(QObject* receiver, const QString& slot, Args... args)
{
    if (receiver && !slot.isEmpty())
        QMetaObject::invokeMethod(receiver, slot.toLatin1().constData(), Qt::QueuedConnection, args...);
}

} // namespace

bool stratelConfigSwitch(const QString& key) { return KProfile::readObject(switchesFile()).value(key).toBool(); }

bool setStratelConfigSwitch(const QString& key, bool status, QObject* receiver, const QString& slot)
{
    QJsonObject switches = KProfile::readObject(switchesFile());
    switches.insert(key, status);
    const bool written = write(switchesFile(), switches);
    report(receiver, slot, Q_ARG(bool, written));
    return written;
}

QJsonObject getNCDataInLocalCache(const QString& key, QMap<QString, QString>&, QObject* receiver, const QString& slot)
{
    const QJsonValue entry = KProfile::readObject(dataFile()).value(key);
    QJsonObject data = entry.toObject().value(QStringLiteral("data")).toObject();
    report(receiver, slot, Q_ARG(int, entry.isObject() ? 0 : 1), Q_ARG(QJsonObject, data));
    return data;
}

bool setStratelConfigData(const QString& key, const QString& version, const QJsonObject& data,
                          QMap<QString, QString>& extra, QObject* receiver, const QString& slot)
{
    QJsonObject extras;
    for (auto it = extra.cbegin(); it != extra.cend(); ++it)
        extras.insert(it.key(), it.value());
    QJsonObject all = KProfile::readObject(dataFile());
    all.insert(key, QJsonObject{{QStringLiteral("version"), version},
                                {QStringLiteral("data"), data},
                                {QStringLiteral("extra"), extras}});
    const bool written = write(dataFile(), all);
    report(receiver, slot, Q_ARG(int, written ? 0 : 1));
    return written;
}

} // namespace dorodaz::kvl
