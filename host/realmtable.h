#pragma once
// The script worlds (realms) of one view, each a page of the script core, by the random token
// the realm chose. When the view's document goes, all of them close, and the core lets go of
// what they held. Their budgets count together, with those of the view's later documents. A
// document that gives way to a new one is retired first: its realms still take the calls it makes
// while it leaves, which the browser sends later, and close when the new document has loaded.

#include "dorodaz/script/page.h"
#include "dorodaz/script/scriptcore.h"

#include <functional>
#include <map>
#include <memory>

namespace dorodaz::host {

class KRealmTable
{
public:
    // Hands a message of the core to the realm with this token.
    using Deliver = std::function<void(const QString& token, const QByteArray& message)>;
    // Asks for postUnsent() to be called soon: the realms post in batches.
    using Wake = std::function<void()>;

    KRealmTable(KScriptCore& core, PageInfo info, Deliver deliver, Wake wake = {});
    ~KRealmTable();
    KRealmTable(const KRealmTable&) = delete;
    KRealmTable& operator=(const KRealmTable&) = delete;

    // The core's page of the realm, or 0 when the realm is not open.
    std::int32_t find(const QString& token) const;
    // Opens the realm unless it is open already.
    std::int32_t open(const QString& token);
    // Closes the realm with this token, if open: its frame went.
    void close(const QString& token);
    void closeAll();
    // The open realms become retired ones, and those retired before close.
    void retireAll();
    void closeRetired();
    // Hands on, realm by realm in the order they asked, what each realm has to post.
    void postUnsent();
    std::size_t size() const { return m_realms.size(); }

    // Records when the view's document reached a point of its load, for the open realms and for
    // those opened later; a new load forgets the points of the last.
    void markLoad(KScriptPage::Timing point);
    // The process that runs the view's script, for realms opened from now on.
    void setProcessId(std::int64_t pid) { m_info.processId = pid; }

private:
    struct Realm final : IPageTransport
    {
        Realm(KRealmTable& table, QString token) : table(table), token(std::move(token)) {}
        void post(const QByteArray& message) override { table.m_deliver(token, message); }
        bool postsInBatches() const override { return bool(table.m_wake); }
        void postSoon() override { table.wake(browserId); }

        KRealmTable& table;
        QString token;
        std::int32_t browserId = 0;
    };

    KScriptCore& m_core;
    PageInfo m_info;
    void wake(std::int32_t browserId);

    Deliver m_deliver;
    Wake m_wake;
    std::vector<std::int32_t> m_waiting; // pages with something to post, in the order they asked
    using Realms = std::map<QString, std::unique_ptr<Realm>>;
    static std::int32_t findIn(const Realms& realms, const QString& token);
    void close(Realms& realms);

    Realms m_realms;
    Realms m_retired;
    std::map<KScriptPage::Timing, std::int64_t> m_load;
};

} // namespace dorodaz::host
