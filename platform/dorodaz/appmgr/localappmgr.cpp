/*
 * Serves a fixed set of apps and a saved list of collected entry ids. The constructor fills both,
 * the ids from a JSON file in the profile; notify hands this object out as the store proxy, and
 * handleCommand lists, adds and removes ids. A change is made in memory first, then written, and
 * taken back when the write fails, so memory and file stay in step.
 */
#include "dorodaz/appmgr/localappmgr.h"

#include "dorodaz/profile.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace dorodaz {

KLocalAppMgr::KLocalAppMgr()
{
    static const std::pair<const char*, const char*> apps[] = {
        {"docconvert", "Document converter"},
        {"imagescan", "Image to text"},
        {"translate", "Translator"},
        {"mindmap", "Mind map"},
    };
    for (const auto& [id, name] : apps)
        m_apps.emplace(QLatin1String(id), KAppObj(QLatin1String(id), QString::fromUtf8(name)));

    // The array is held in a variable of the loop so that it outlives the iteration. A missing
    // "collected" key gives an empty array and so an empty list.
    for (const QJsonArray entries = KProfile::readObject(filePath()).value("collected").toArray();
         const QJsonValue& id : entries)
        m_collected << id.toString();
}

QString KLocalAppMgr::filePath() { return KProfile::filePath(QStringLiteral("apps.json")); }

void KLocalAppMgr::notify(AppMgr::KAppNotify* notification)
{
    if (notification && notification->code == AppMgr::KAppNotify::QueryStoreProxy)
        notification->reply.insert(QStringLiteral("appstore_proxy"),
                                   QVariant::fromValue(static_cast<AppMgr::IKAppStoreProxy*>(this)));
}

KAppObj* KLocalAppMgr::getApp(const QString& appId)
{
    // The pointer leads into m_apps and stays the manager's own.
    const auto it = m_apps.find(appId);
    return it == m_apps.end() ? nullptr : &it->second;
}

bool KLocalAppMgr::handleCommand(int command, QVariant* output, KAppContext* context, KAppObj* app)
{
    const QString entryId = context ? context->params().value(QStringLiteral("entryId")).toString() : QString();
    switch (command) {
    case AppMgr::ListCollected:
        if (output)
            *output = m_collected;
        return true;
    case AppMgr::Collect:
        if (!app || entryId.isEmpty())
            return false;
        if (m_collected.contains(entryId))
            return true;
        m_collected << entryId;
        if (save())
            return true;
        m_collected.removeLast(); // what the file does not hold is not collected
        return false;
    case AppMgr::Uncollect: {
        // Without an app the index is -1, the same as for an id that was not collected.
        const int at = app ? m_collected.indexOf(entryId) : -1;
        if (at < 0)
            return false;
        m_collected.removeAt(at);
        if (save())
            return true;
        // Put back at its old index, so the order is as before.
        m_collected.insert(at, entryId);
        return false;
    }
    default:
        return false;
    }
}

bool KLocalAppMgr::save() const
{
    const QJsonObject file{{"collected", QJsonArray::fromStringList(m_collected)}};
    return KProfile::writeAtomically(filePath(), QJsonDocument(file).toJson());
}

} // namespace dorodaz
