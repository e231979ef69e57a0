#include "realmtable.h"

#include <QDateTime>

#include <algorithm>

namespace dorodaz::host {

KRealmTable::KRealmTable(KScriptCore& core, PageInfo info, Deliver deliver, Wake wake)
    : m_core(core), m_info(std::move(info)), m_deliver(std::move(deliver)), m_wake(std::move(wake))
{}

void KRealmTable::wake(std::int32_t browserId)
{
    if (std::find(m_waiting.begin(), m_waiting.end(), browserId) != m_waiting.end())
        return;
    m_waiting.push_back(browserId);
    if (m_waiting.size() == 1)
        m_wake();
}

void KRealmTable::postUnsent()
{
    // A page that closed meanwhile is no longer the core's: it has nothing to post.
    for (const std::int32_t browserId : std::exchange(m_waiting, {}))
        if (KScriptPage* page = m_core.page(browserId))
            page->postUnsent();
}

KRealmTable::~KRealmTable() { closeAll(); }

std::int32_t KRealmTable::findIn(const Realms& realms, const QString& token)
{
    const auto it = realms.find(token);
    return it == realms.end() ? 0 : it->second->browserId;
}

std::int32_t KRealmTable::find(const QString& token) const
{
    const std::int32_t open = findIn(m_realms, token);
    return open ? open : findIn(m_retired, token);
}

std::int32_t KRealmTable::open(const QString& token)
{
    if (const std::int32_t known = findIn(m_realms, token))
        return known;
    auto realm = std::make_unique<Realm>(*this, token);
    realm->browserId = m_core.openPage(m_info, realm.get());
    // All realms of the view count their budgets with the first, and so do the views they open.
    if (!m_info.budgetId)
        m_info.budgetId = realm->browserId;
    if (KScriptPage* page = m_core.page(realm->browserId))
        for (const auto& [point, msecs] : m_load)
            page->markTiming(point, msecs);
    return m_realms.emplace(token, std::move(realm)).first->second->browserId;
}

void KRealmTable::markLoad(KScriptPage::Timing point)
{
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
        const auto it = realms->find(token);
        if (it == realms->end())
            continue;
        const std::unique_ptr<Realm> realm = std::move(it->second);
        realms->erase(it); // out of the table first, as below
        m_core.closePage(realm->browserId);
        return;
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
    close(m_retired);
    close(m_realms);
}

void KRealmTable::retireAll()
{
    close(m_retired);
    m_retired = std::exchange(m_realms, {});
}

void KRealmTable::closeRetired() { close(m_retired); }

} // namespace dorodaz::host
