#pragma once
// The one folder that holds the host's state: made on first start, private to the user.

#include <QString>

namespace dorodaz {

class KProfile
{
public:
    // Opens (and makes) the profile; an empty path means $XDG_DATA_HOME/dorodaz.
    static bool open(const QString& path = {});
    static bool isOpen();
    static QString path();
    // A path inside the profile, such as "logs/host.log".
    static QString filePath(const QString& relative);
    static QString defaultPath();
    // Writes a whole file so that a reader sees the old or the new contents, never a part.
    static bool writeAtomically(const QString& path, const QByteArray& contents);
};

} // namespace dorodaz
