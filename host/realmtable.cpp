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

std::int32_t KRealmTable::find(const QString& token) const
{
    const auto it = m_realms.find(token);
    return it == m_realms.end() ? 0 : it->second->browserId;
}

std::int32_t KRealmTable::open(const QString& token)
{
    if (const std::int32_t known = find(token))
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
    const auto it = m_realms.find(token);
    if (it == m_realms.end())
        return;
    const std::unique_ptr<Realm> realm = std::move(it->second);
    m_realms.erase(it); // out of the table first, as below
    m_core.closePage(realm->browserId);
}

void KRealmTable::closeAll()
{
    // Out of the table first: closing a page runs native code that may post to a realm.
    auto realms = std::exchange(m_realms, {});
    for (const auto& [token, realm] : realms)
        m_core.closePage(realm->browserId);
}

} // namespace dorodaz::host
