#include "dorodaz/features.h"
#include "dorodaz/profile.h"

#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace dorodaz {

bool isSupported(quint64 flag)
{
    QFile file(KProfile::filePath(QStringLiteral("features.json")));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray supported = QJsonDocument::fromJson(file.readAll()).object().value("supported").toArray();
    for (const QJsonValue& v : supported) {
        if (v.isDouble() && quint64(v.toDouble()) == flag)
            return true;
    }
    return false;
}

bool checkIsOrvOfficeSupport(const QString& appKey, const QString& suffix)
{
    static const QHash<QString, QStringList> types = {
        {QStringLiteral("orv"), {"doc", "docx", "dot", "dotx", "rtf", "txt", "odt", "wps", "wpt"}},
        {QStringLiteral("grd"), {"xls", "xlsx", "xlt", "xltx", "csv", "ods", "et", "ett"}},
        {QStringLiteral("slv"), {"ppt", "pptx", "pot", "potx", "pps", "ppsx", "odp", "dps", "dpt"}},
        {QStringLiteral("pdf"), {"pdf", "ofd"}},
    };
    return !suffix.isEmpty() && types.value(appKey).contains(suffix.toLower());
}

} // namespace dorodaz
