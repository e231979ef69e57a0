#pragma once
// The host's remote switches and remote configuration data, kept in the profile:
// remote/switches.json ({"key": true}) and remote/configdata.json
// ({"key": {"version": "...", "data": {...}, "extra": {...}}}). A call given a receiver and a slot
// name reports to that slot once, later, on the receiver's thread.

#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QString>

namespace dorodaz::kvl {

// The switch's state; false when it was never set.
bool stratelConfigSwitch(const QString& key);
// Sets the switch; true when it was written. Reports slot(bool written).
bool setStratelConfigSwitch(const QString& key, bool status, QObject* receiver, const QString& slot);
// The data cached for the key, empty when there is none. Reports slot(int code, QJsonObject data):
// code 0 with the data, 1 when the key has none.
QJsonObject getNCDataInLocalCache(const QString& key, QMap<QString, QString>& extra, QObject* receiver,
                                  const QString& slot);
// Stores the data under the key; true when it was written. Reports slot(int code): 0 when written,
// 1 when not.
bool setStratelConfigData(const QString& key, const QString& version, const QJsonObject& data,
                          QMap<QString, QString>& extra, QObject* receiver, const QString& slot);

} // namespace dorodaz::kvl
