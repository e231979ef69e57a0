#pragma once
// The one folder that holds the host's state: made on first start, private to the user.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace dorodaz {

class KProfile
{
public:
    // Opens (and makes) the profile; an empty path means $XDG_DATA_HOME/dorodaz. A damaged
    // registry is set aside, and a copy kept of each settings file with lines Qt cannot parse.
    static bool open(const QString& path = {});
    static bool isOpen();
    static QString path();
    // A path inside the profile, such as "logs/host.log".
    static QString filePath(const QString& relative);
    static QString defaultPath();
    // Writes a whole file so that a reader sees the old or the new contents, never a part.
    // A full disk leaves the old contents.
    static bool writeAtomically(const QString& path, const QByteArray& contents);
    // Adds `contents` at the end of a file of the profile, made private when new: all of it or,
    // when the disk is full, nothing (what was written of it is cut off again).
    static bool appendWhole(const QString& path, const QByteArray& contents);
    // The JSON object (or array) that a file of the profile holds; empty when the file is missing
    // or blank. A file that holds anything else is set aside as "<name>.damaged-<time>", with a
    // line in the log, so that the defaults written next replace nothing.
    static QJsonObject readObject(const QString& path);
    static QJsonArray readArray(const QString& path);
};

} // namespace dorodaz
