#pragma once
// The host's app manager: the suite's apps, and the app store behind the app center, which keeps
// the apps a user collected. A caller asks for the store by sending the manager a notification.

#include <QMetaType>
#include <QObject>
#include <QVariantMap>

class KAppObj
{
public:
    KAppObj(QString id, QString name) : m_id(std::move(id)), m_name(std::move(name)) {}
    const QString& id() const { return m_id; }
    const QString& name() const { return m_name; }

private:
    QString m_id;
    QString m_name;
};

// The parameters of one store command.
class KAppContext : public QObject
{
    Q_OBJECT
public:
    explicit KAppContext(QObject* parent = nullptr) : QObject(parent) {}
    QVariantMap& params() { return m_params; }
    const QVariantMap& params() const { return m_params; }

private:
    QVariantMap m_params;
};

namespace AppMgr {

// What the store understands.
enum StoreCommand : int {
    ListCollected = 2, // output: the collected entry ids, a QStringList
    Collect = 3,       // params "entryId", "action", "type"
    Uncollect = 4,     // params "entryId"
};

class IKAppStoreProxy
{
public:
    virtual ~IKAppStoreProxy() = default;
    virtual bool handleCommand(int command, QVariant* output, KAppContext* context, KAppObj* app) = 0;
};

// A request to the app manager; it answers in `reply`.
struct KAppNotify
{
    static constexpr int QueryStoreProxy = 10000; // reply "appstore_proxy": the IKAppStoreProxy*

    virtual ~KAppNotify() = default;
    std::int32_t code = 0;
    void* sender = nullptr;
    void* target = nullptr;
    QVariantMap params;
    QVariantMap reply;
};
static_assert(sizeof(KAppNotify) == 48);

} // namespace AppMgr

Q_DECLARE_METATYPE(AppMgr::IKAppStoreProxy*)

class KAppMgr
{
public:
    virtual ~KAppMgr() = default;
    // The installed app manager, or null; not owned.
    static KAppMgr* getInstance();
    static void setInstance(KAppMgr* manager);

    virtual void notify(AppMgr::KAppNotify* notification) = 0;
    // The app of that id, or null.
    virtual KAppObj* getApp(const QString& appId) = 0;
};
