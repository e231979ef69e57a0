#include "services/network/cookiejar.h"

#include <QDateTime>
#include <QUrl>

#include <algorithm>

namespace {

// The cookie's domain as a host: the leading dot of a domain cookie taken off.
QString hostOf(const QNetworkCookie& cookie)
{
    const QString domain = cookie.domain();
    return domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
}

bool pathMatches(const QString& requested, const QString& cookiePath)
{
    if (cookiePath.isEmpty() || cookiePath == QLatin1String("/"))
        return true;
    if (!requested.startsWith(cookiePath))
        return false;
    return requested.size() == cookiePath.size() || cookiePath.endsWith(QLatin1Char('/')) ||
           requested.at(cookiePath.size()) == QLatin1Char('/');
}

} // namespace

QByteArray KRequestCookieJar::identity(const QNetworkCookie& cookie)
{
    return cookie.name() + '\n' + cookie.domain().toUtf8() + '\n' + cookie.path().toUtf8();
}

QList<QNetworkCookie> KRequestCookieJar::cookiesForUrl(const QUrl& url) const
{
    const auto host = m_hosts.constFind(url.host());
    if (host == m_hosts.constEnd())
        return {};
    const bool secure = url.scheme() == QLatin1String("https");
    const QString path = url.path().isEmpty() ? QStringLiteral("/") : url.path();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    std::vector<const Entry*> found;
    for (const Entry& entry : host->entries) {
        const QNetworkCookie& cookie = entry.cookie;
        if ((cookie.isSecure() && !secure) || !pathMatches(path, cookie.path()))
            continue;
        if (!cookie.isSessionCookie() && cookie.expirationDate() < now)
            continue;
        found.push_back(&entry);
    }
    // Placed in order already; a stable sort keeps it among cookies of one path length.
    std::stable_sort(found.begin(), found.end(),
                     [](const Entry* a, const Entry* b) { return a->cookie.path().size() > b->cookie.path().size(); });
    QList<QNetworkCookie> cookies;
    cookies.reserve(int(found.size()));
    for (const Entry* entry : found)
        cookies.append(entry->cookie);
    return cookies;
}

bool KRequestCookieJar::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url)
{
    bool added = false;
    for (QNetworkCookie cookie : cookies) {
        cookie.normalize(url);
        if (!validateCookie(cookie, url))
            continue;
        insert(cookie);
        added = true;
    }
    return added;
}

void KRequestCookieJar::insert(const QNetworkCookie& cookie)
{
    deleteCookie(cookie); // a cookie placed again is the newest
    const QString name = hostOf(cookie);
    auto it = m_hosts.find(name);
    if (it == m_hosts.end()) {
        if (int(m_hostOrder.size()) >= kMostHosts)
            dropHost(m_hostOrder.front());
        it = m_hosts.insert(name, Host{});
        it->inOrder = m_hostOrder.insert(m_hostOrder.end(), name);
    } else {
        m_hostOrder.splice(m_hostOrder.end(), m_hostOrder, it->inOrder);
    }
    Host& host = *it;
    if (int(host.entries.size()) >= kMostOfHost) {
        host.byIdentity.remove(identity(host.entries.front().cookie));
        host.entries.pop_front();
    }
    host.byIdentity.insert(identity(cookie), host.entries.insert(host.entries.end(), Entry{cookie, ++m_placed}));
}

bool KRequestCookieJar::deleteCookie(const QNetworkCookie& cookie)
{
    const auto it = m_hosts.find(hostOf(cookie));
    if (it == m_hosts.end())
        return false;
    const auto entry = it->byIdentity.find(identity(cookie));
    if (entry == it->byIdentity.end())
        return false;
    it->entries.erase(entry.value());
    it->byIdentity.erase(entry);
    if (it->entries.empty())
        dropHost(it.key());
    return true;
}

void KRequestCookieJar::dropHost(const QString& name)
{
    const auto it = m_hosts.find(name);
    if (it == m_hosts.end())
        return;
    m_hostOrder.erase(it->inOrder);
    m_hosts.erase(it);
}

int KRequestCookieJar::count() const
{
    int n = 0;
    for (const Host& host : m_hosts)
        n += int(host.entries.size());
    return n;
}
