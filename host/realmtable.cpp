/*
 * Keeps the script realms of one view, each under a token and tied to a page of the script core. A
 * realm starts in the open table, may move to the retired one when its document leaves, and is
 * closed from either. Retired realms can still be found by token until their time is up. For
 * messages, asked() wakes the view, and waiting() or takeTopMessage() then finds what is unsent.
 */
#include "realmtable.h"

#include "bridgescript.h"

#include <QDateTime>

#include <algorithm>

namespace dorodaz::host {

KRealmTable::KRealmTable(KScriptCore& core, PageInfo info, Wake wake)
    : m_core(core), m_info(std::move(info)), m_wake(std::move(wake))
{
    m_expiry.setSingleShot(true);
    QObject::connect(&m_expiry, &QTimer::timeout, [this] { closeExpired(); });
}

KRealmTable::~KRealmTable() { closeAll(); }

void KRealmTable::asked()
{
    // While the flag is set, further requests return here, so a burst of them wakes the view once.
    if (std::exchange(m_asked, true))
        return;
    if (m_wake)
        m_wake();
}

QStringList KRealmTable::waiting(const QString& except) const
{
    QStringList tokens;
    for (const auto& [token, realm] : m_realms)
        if (token != except)
            if (const KScriptPage* page = m_core.page(realm->browserId); page && page->hasUnsent())
                tokens.append(token);
    return tokens;
}

std::int32_t KRealmTable::findIn(const Realms& realms, const QString& token)
{
    const auto it = realms.find(token);
    // 0 stands for "not found", and find() relies on that to go on to the retired table.
    return it == realms.end() ? 0 : it->second->browserId;
}

std::int32_t KRealmTable::find(const QString& token) const
{
    const std::int32_t open = findIn(m_realms, token);
    return open ? open : findIn(m_retired, token);
}

QString KRealmTable::open(bool top)
{
    auto realm = std::make_unique<Realm>(*this);
    // The core is given a plain pointer to the realm. Moving the unique_ptr into the table leaves
    // the realm where it is, so that pointer stays good.
    realm->browserId = m_core.openPage(m_info, realm.get());
    // All realms of the view count their budgets with the first, and so do the views they open.
    if (!m_info.budgetId)
        m_info.budgetId = realm->browserId;
    // A realm opened in the middle of a load gets the times already recorded for it.
    if (KScriptPage* page = m_core.page(realm->browserId))
        for (const auto& [point, msecs] : m_load)
            page->markTiming(point, msecs);
    QString token = newToken();
    m_realms.emplace(token, std::move(realm));
    if (top)
        m_top = token;
    return token;
}

QByteArray KRealmTable::takeTopMessage()
{
    const auto it = m_realms.find(m_top);
    KScriptPage* page = it == m_realms.end() ? nullptr : m_core.page(it->second->browserId);
    if (!page || !page->hasUnsent())
        return {};
    // One message a turn: the rest, past the core's bound for what waits, goes at the next.
    page->postUnsent();
    // Taking the text also empties m_outgoing, so the next turn does not send it again.
    return std::exchange(m_outgoing, {});
}

void KRealmTable::markLoad(KScriptPage::Timing point)
{
    // Times of the load before must not reach realms opened during this one.
    if (point == KScriptPage::Timing::LoadStarted)
        m_load.clear();
    const std::int64_t now = QDateTime::currentMSecsSinceEpoch();
    m_load[point] = now;
    for (const auto& [token, realm] : m_realms)
        if (KScriptPage* page = m_core.page(realm->browserId))
            page->markTiming(point, now);
}

void KRealmTable::close(const QString& token)
{
    for (Realms* realms : {&m_realms, &m_retired}) {
        // The extracted node owns the realm until this block ends, so the realm outlives the
        // closing of its page.
        if (auto realm = realms->extract(token)) {
            // Out of the table first, as below.
            m_core.closePage(realm.mapped()->browserId);
            return;
        }
    }
}

void KRealmTable::close(Realms& realms)
{
    // Out of the table first: closing a page runs native code that may post to a realm.
    const Realms closing = std::exchange(realms, {});
    for (const auto& [token, realm] : closing)
        m_core.closePage(realm->browserId);
}

void KRealmTable::closeAll()
{
    m_expiry.stop();
    close(m_retired);
    close(m_realms);
}

void KRealmTable::retire(Realms::node_type realm)
{
    realm.mapped()->retiredAt = std::chrono::steady_clock::now();
    m_retired.insert(std::move(realm));
    // A running timer is left alone: all realms are kept equally long, so an earlier one ends
    // first, and closeExpired() sets the timer again for the rest.
    if (!m_expiry.isActive())
        m_expiry.start(kRetiredFor);
}

void KRealmTable::retire(const QString& token)
{
    if (auto realm = m_realms.extract(token))
        retire(std::move(realm));
}

void KRealmTable::retireAll()
{
    while (!m_realms.empty())
        retire(m_realms.extract(m_realms.begin()));
}

void KRealmTable::closeRetired()
{
    m_expiry.stop();
    close(m_retired);
}

void KRealmTable::closeExpired()
{
    const auto now = std::chrono::steady_clock::now();
    Realms expired;
    auto next = std::chrono::steady_clock::time_point::max();
    for (auto it = m_retired.begin(); it != m_retired.end();) {
        const auto end = it->second->retiredAt + kRetiredFor;
        if (end <= now) {
            // The iterator moves on before its element leaves the table, as it could not be
            // advanced afterwards.
            expired.insert(m_retired.extract(it++));
        } else {
            next = std::min(next, end);
            ++it;
        }
    }
    // The cast drops fractions: 299.6 ms left becomes 299, and the added 1 makes it 300. Without
    // it the timer could fire just before the realm's end and close nothing.
    if (next != std::chrono::steady_clock::time_point::max())
        m_expiry.start(std::chrono::duration_cast<std::chrono::milliseconds>(next - now) +
                       std::chrono::milliseconds(1));
    // Closed only after the walk and the restart of the timer, since the native code this runs may
    // reach the table again.
    close(expired);
}

} // namespace dorodaz::host
