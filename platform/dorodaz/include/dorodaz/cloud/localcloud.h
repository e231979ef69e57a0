#pragma once
// The cloud service of this machine: a local default, not a sync engine. Its cloud is the
// profile's cloud/ folder. Each message is serialised with Thrift before asyncCall returns and
// handled on a later turn, when the reply goes to the receiver's slot; walks and copies of files
// and trees run on a pool of the service's own and reply once done, yet each receiver hears its
// replies (and what they notify) in the order of its calls. Uploads really copy, with
// progress, renaming and cancel, each into a part file of its own and a name no other transfer
// in flight holds; sizes and scans really measure; syncing a folder copies it once
// into cloud/sync/, records it in the profile and sends the notifications. Calls that would open
// a dialog or a page of the suite (payment among them) write a log line. An error, a signed-out
// user and an unknown method reply with ok false. No cloud path leads outside cloud/; local
// targets in forbidden places, or holding cloud/, are refused, and no local file is overwritten.

#include "dorodaz/cloud/cloudsvrproxy.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

namespace orv::sarn {
struct SarnIpcResult;
}

namespace dorodaz {

class KLocalCloudService final : public KCloudSvrProxy
{
    Q_OBJECT
public:
    explicit KLocalCloudService(QObject* parent = nullptr);
    ~KLocalCloudService() override;

    static QString cloudRoot();

    QString asyncCall(const QString& method, const QStringList& args, QObject* receiver, const QString& slot) override;
    QString asyncCall(const QString& method, QGenericArgument arg, QObject* receiver, const QString& slot) override;
    void loginInfo(CloudLoginInfo* out) override;
    bool isLoggedIn() override;
    void openPayPage(const QString& query, const QString& extra, bool flag, QWidget* parent) override;
    QObject* sarnEventObject() override;
    cloudadapter::IKCloudAdapter* getCloudAdapterHandler() override;
    // No document of the suite is open here, so nothing shows a document's toasts.
    kdam::IKDigitalAssetsManager* getDigitalAssetsManager() override { return nullptr; }
    QStringList getRawUserTypeList() const override;

private:
    class Adapter;
    class Events;
    struct Transfer;
    struct Pending;

    // Replies to one receiver go in the order of its calls, however long the work of each takes:
    // each call has a ticket of its receiver's, and a reply waits for those of earlier tickets.
    struct Outbox
    {
        quint64 issued = 0, next = 0;
        QMap<quint64, std::function<void()>> ready; // by ticket; empty: nothing to send
    };
    // Takes a ticket for the call and handles it on a later turn.
    void schedule(Pending& call);
    void release(const Pending& call, const std::function<void()>& send);
    // `then` runs after the reply is sent: what the call notifies follows its reply.
    template <class Result>
    void reply(const Pending& call, bool ok, const Result& result, const char* typeName,
               const std::function<void()>& then = {});
    // Runs `work` on the pool, then `done` with its result on this thread, unless the service has
    // gone by then; `done` replies. Walks and copies of whole trees go this way, so that pages are
    // never kept waiting for them. A page's call runs it as the page's long work instead: a few at
    // a time for the page, stopped early and never replied once the page has gone.
    template <class Work, class Done> void later(const Pending& call, Work work, Done done);
    void handle(const Pending& call);
    void handleSarn(const Pending& call, const QByteArray& bytes);
    void replySarn(const Pending& call, bool ok, const orv::sarn::SarnIpcResult& result,
                   const std::function<void()>& then = {});
    QString nextId();
    // A free name for `name` in `folder`, held until released from m_reserved; the whole path.
    QString claim(const QString& folder, const QString& name);
    // Closes the transfer's files and lands or removes its part file.
    void endTransfer(Transfer& transfer, int status);

    std::unique_ptr<Adapter> m_adapter;
    Events* m_events;                                      // a child
    QHash<QString, std::shared_ptr<Transfer>> m_transfers; // in flight, or ended and not yet told
    QSet<QString> m_reserved;                              // cloud paths that work in flight will write
    std::shared_ptr<std::atomic_bool> m_stopping;          // tells walks and copies to end early
    QThreadPool m_pool;
    QHash<const QObject*, Outbox> m_outboxes;
    bool m_answered = false; // whether the call being handled replied or went to the pool
    quint64 m_nextId = 0, m_nextTransfer = 0;
};

} // namespace dorodaz
