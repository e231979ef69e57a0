#pragma once
// A cloud-service proxy that records every call as plain values (the message decoded by its type
// name) and replies when the test says so, on a later turn as the real one does. With it come a
// recording cloud adapter, a digital-assets manager and a notification source.

#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"
#include "sarn_types.h"

#include <QJsonObject>
#include <QVariantMap>

class FakeSarnEvents final : public QObject
{
    Q_OBJECT
signals:
    void signal_notifyActionsMapDefault(const QMap<QString, QString>& map);
};

class FakeCloudAdapter final : public cloudadapter::IKCloudAdapter
{
public:
    struct Request
    {
        QString uri;
        QJsonObject params;
        QPointer<QObject> receiver;
        QString slot;
    };
    std::vector<Request> requests;
    std::vector<std::tuple<QString, QPointer<QObject>, QString>> subscriptions;
    QString nextId = QStringLiteral("adapter-1");

    bool isAvailable() const override { return true; }
    QString commonRequest(const QString& uri, const QJsonObject& params, const QPointer<QObject>& receiver,
                          const QString& slot) override
    {
        requests.push_back({uri, params, receiver, slot});
        return nextId;
    }
    QString version() const override { return QStringLiteral("1"); }
    bool subscribeNotify(const QString& name, const QPointer<QObject>& receiver, const QString& slot) override
    {
        subscriptions.emplace_back(name, receiver, slot);
        return true;
    }
    bool unsubscribeNotify(const QString&, const QPointer<QObject>&, const QString&) override { return true; }

    // One result of request i; false when its receiver has gone.
    bool result(std::size_t i, const QString& id, const QJsonObject& result)
    {
        const Request& r = requests.at(i);
        return r.receiver && QMetaObject::invokeMethod(r.receiver, r.slot.toLatin1().constData(), Q_ARG(QString, id),
                                                       Q_ARG(QJsonObject, result));
    }
    void notify(const QString& name, const QJsonObject& data)
    {
        for (auto& [subscribed, receiver, slot] : subscriptions)
            if (subscribed == name && receiver)
                QMetaObject::invokeMethod(receiver, slot.toLatin1().constData(), Q_ARG(QString, name),
                                          Q_ARG(QJsonObject, data));
    }
};

class FakeDocumentAssets final : public kdam::IKDigitalAssetsManager, public kdam::IKDocumentAssets
{
public:
    QMap<QString, QPointer<QObject>> documents;
    QStringList asked;
    kdam::IKDocumentAssets* documentAssets() override { return this; }
    QPointer<QObject> objectForDocument(const QString& uuid) override
    {
        asked << uuid;
        return documents.value(uuid);
    }
};

class FakeCloudProxy final : public KCloudSvrProxy
{
    Q_OBJECT
public:
    struct Call
    {
        QString method;
        QString type;        // the message's type name; empty for the string-list form
        QVariantMap message; // its fields; a map field as a map, a list as a list
        QStringList list;
        QPointer<QObject> receiver;
        QString slot;
        QString id;
    };

    FakeCloudProxy() { KCoreApplication::setCloudSvrProxy(this); }
    ~FakeCloudProxy() override { KCoreApplication::setCloudSvrProxy(nullptr); }

    std::vector<Call> calls;
    bool giveIds = true;
    QString fixedId; // every call gets this id when set
    CloudLoginInfo login{QStringLiteral("u-1"), QStringLiteral("Una"), true};
    QStringList userTypes;
    FakeSarnEvents events;
    FakeCloudAdapter adapter;
    bool hasAdapter = true;
    FakeDocumentAssets assets;
    struct PayPage
    {
        QString query, extra;
        bool flag;
        QWidget* parent;
    };
    std::vector<PayPage> payPages;

    QString asyncCall(const QString& method, const QStringList& args, QObject* receiver, const QString& slot) override
    {
        return record({method, {}, {}, args, receiver, slot, {}});
    }
    QString asyncCall(const QString& method, QGenericArgument arg, QObject* receiver, const QString& slot) override
    {
        return record({method, QString::fromLatin1(arg.name()), decode(arg), {}, receiver, slot, {}});
    }
    void loginInfo(CloudLoginInfo* out) override { *out = login; }
    bool isLoggedIn() override { return login.isLoggedIn; }
    void openPayPage(const QString& query, const QString& extra, bool flag, QWidget* parent) override
    {
        payPages.push_back({query, extra, flag, parent});
    }
    QObject* sarnEventObject() override { return &events; }
    cloudadapter::IKCloudAdapter* getCloudAdapterHandler() override { return hasAdapter ? &adapter : nullptr; }
    kdam::IKDigitalAssetsManager* getDigitalAssetsManager() override { return &assets; }
    QStringList getRawUserTypeList() const override { return userTypes; }

    const Call& last() const { return calls.back(); }
    // The operation of a "sarnIpcCall" and its arguments.
    static QString operation(const Call& c) { return c.message.value("method").toString(); }
    static QVariantMap args(const Call& c) { return c.message.value("argMap").toMap(); }

    template <class Result> void reply(const Call& c, bool ok, const Result& result, const char* typeName)
    {
        replyLater(c.receiver, c.slot, ok, c.id, result, typeName);
    }
    void replySarn(const Call& c, bool ok, const orv::sarn::SarnIpcResult& result)
    {
        reply(c, ok, result, "orv::sarn::SarnIpcResult");
    }
    // A reply on this turn, as a service that answers while it is called would give it.
    bool replySarnNow(const Call& c, bool ok, const orv::sarn::SarnIpcResult& result)
    {
        return replyNow(c.receiver, c.slot, ok, c.id, result, "orv::sarn::SarnIpcResult");
    }
    static orv::sarn::SarnIpcResult sarnResult(int code, orv::sarn::StringMap map, std::string text = {})
    {
        return {code, std::move(map), std::move(text)};
    }

    void emitLoginChanged() { emit loginStatusChanged(); }

private:
    QString record(Call call)
    {
        call.id = !giveIds ? QString() : !fixedId.isEmpty() ? fixedId : QStringLiteral("req-%1").arg(calls.size() + 1);
        calls.push_back(call);
        return call.id;
    }
    static QVariantMap map(const std::map<std::string, std::string>& m)
    {
        QVariantMap out;
        for (const auto& [k, v] : m)
            out.insert(QString::fromStdString(k), QString::fromStdString(v));
        return out;
    }
    static QString s(const std::string& text) { return QString::fromStdString(text); }
    static QVariantMap decode(QGenericArgument arg)
    {
        const QByteArray type = arg.name();
        const void* data = arg.data();
        using namespace orv::sarn;
        if (type == "SarnIpcArg") {
            const auto& m = *static_cast<const SarnIpcArg*>(data);
            return {{"nameSpace", s(m.nameSpace)}, {"method", s(m.method)}, {"argMap", map(m.argMap)}};
        }
        if (type == "GetCloudFileCachePathArg") {
            const auto& m = *static_cast<const GetCloudFileCachePathArg*>(data);
            return {{"userId", s(m.userId)}, {"cloudPath", s(m.cloudPath)}, {"extraParam", map(m.extraParam)}};
        }
        if (type == "GetDefaultWorkspaceArg") {
            const auto& m = *static_cast<const GetDefaultWorkspaceArg*>(data);
            return {{"callFrom", s(m.callFrom)}, {"extraParam", map(m.extraParam)}};
        }
        if (type == "OpenVirtualCloudDiskArg") {
            const auto& m = *static_cast<const OpenVirtualCloudDiskArg*>(data);
            return {{"userId", s(m.userId)},
                    {"openFrom", s(m.openFrom)},
                    {"fileId", s(m.fileId)},
                    {"cloudPath", s(m.cloudPath)},
                    {"createWhenNoExists", m.createWhenNoExists}};
        }
        if (type == "SaveToCloudDirArg") {
            const auto& m = *static_cast<const SaveToCloudDirArg*>(data);
            return {{"groupId", s(m.groupId)},
                    {"userId", s(m.userId)},
                    {"fileId", s(m.fileId)},
                    {"fname", s(m.fname)},
                    {"itemType", m.itemType}};
        }
        if (type == "SyncFolderArg") {
            const auto& m = *static_cast<const SyncFolderArg*>(data);
            return {{"userId", s(m.userId)},
                    {"groupId", s(m.groupId)},
                    {"fileId", s(m.fileId)},
                    {"depth", m.depth},
                    {"extraParam", map(m.extraParam)}};
        }
        if (type == "UploadFilesToCloudArg") {
            const auto& m = *static_cast<const UploadFilesToCloudArg*>(data);
            QStringList files;
            for (const std::string& f : m.srcFiles)
                files << s(f);
            return {{"userId", s(m.userId)},     {"cloudPath", s(m.cloudPath)},
                    {"srcFiles", files},         {"createWhenNoExists", m.createWhenNoExists},
                    {"userData", s(m.userData)}, {"uploadFrom", s(m.uploadFrom)}};
        }
        return {};
    }
};
