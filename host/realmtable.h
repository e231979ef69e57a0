#pragma once
// The script worlds (realms) of one view, each a page of the script core, by the random token the
// host gave the realm. When the view's document goes, all of them close, and the core lets go of
// what they held. Their budgets count together, with those of the view's later documents. A
// document that gives way to a new one, or a frame's document that goes, is retired first: its
// realms still take the calls it makes while it leaves, which the browser sends later, for a fixed
// time, then close. What the core sends a realm waits here until the realm fetches it.

#include "dorodaz/script/page.h"
#include "dorodaz/script/scriptcore.h"

#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace dorodaz::host {

class KRealmTable
{
public:
    // Asks for wake() to be answered soon: something waits for a realm.
    using Wake = std::function<void()>;
    // How long a retired realm still takes calls.
    static constexpr std::chrono::milliseconds kRetiredFor{5000};

    KRealmTable(KScriptCore& core, PageInfo info, Wake wake = {});
    ~KRealmTable();
    KRealmTable(const KRealmTable&) = delete;
    KRealmTable& operator=(const KRealmTable&) = delete;

    // The core's page of the realm, open or retired, or 0.
    std::int32_t find(const QString& token) const;
    bool isOpen(const QString& token) const { return m_realms.count(token) != 0; }
    // Opens a realm under a new token, and answers the token; the main frame's (`top`) is the one
    // the host sends to.
    QString open(bool top = false);
    // The main frame's open realm, or an empty text.
    QString top() const { return isOpen(m_top) ? m_top : QString(); }
    // What the main frame's realm has to be sent, as one message of the core, taken: empty when
    // nothing waits for it.
    QByteArray takeTopMessage();
    // Closes the realm with this token, if there: its frame went.
    void close(const QString& token);
    void closeAll();
    // The realm, or all open realms, retire: they close after kRetiredFor.
    void retire(const QString& token);
    void retireAll();
    void closeRetired();
    // The open realms, other than `except`, that have something waiting, in the order they asked.
    QStringList waiting(const QString& except = {}) const;
    // From now on a realm that has something to send asks for a wake anew.
    void clearAsking() { m_asked = false; }
    std::size_t size() const { return m_realms.size(); }

    // Records when the view's document reached a point of its load, for the open realms and for
    // those opened later; a new load forgets the points of the last.
    void markLoad(KScriptPage::Timing point);
    // The process that runs the view's script, for realms opened from now on.
    void setProcessId(std::int64_t pid) { m_info.processId = pid; }

private:
    struct Realm final : IPageTransport
    {
        Realm(KRealmTable& table) : table(table) {}
        // Only the main frame's realm is sent to; the others fetch what waits, when woken.
        void post(const QByteArray& message) override { table.m_outgoing += message; }
        bool postsInBatches() const override { return true; }
        void postSoon() override { table.asked(); }

        KRealmTable& table;
        std::int32_t browserId = 0;
        std::chrono::steady_clock::time_point retiredAt;
    };
    using Realms = std::map<QString, std::unique_ptr<Realm>>;

    void asked();
    static std::int32_t findIn(const Realms& realms, const QString& token);
    void close(Realms& realms);
    void closeExpired();
    void retire(Realms::node_type realm);

    KScriptCore& m_core;
    PageInfo m_info;
    Wake m_wake;
    bool m_asked = false; // a wake was asked for since the last
    Realms m_realms;
    Realms m_retired;
    QString m_top;
    QByteArray m_outgoing;
    QTimer m_expiry;
    std::map<KScriptPage::Timing, std::int64_t> m_load;
};

} // namespace dorodaz::host
