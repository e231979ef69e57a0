#pragma once
// The cookies the access manager adds to requests: those pages give with their requests, kept for
// the later requests to the same host, as any cookie jar keeps them, and bounded as browsers bound
// theirs. A host keeps at most kMostOfHost cookies and at most kMostHosts hosts keep any; past
// either the oldest placed go first, so that a request's own cookies always go with it. Each host's
// cookies are looked up alone, so a request costs what its host holds, not what the jar holds.

#include <QHash>
#include <QNetworkCookie>
#include <QNetworkCookieJar>

#include <cstdint>
#include <list>

class KRequestCookieJar final : public QNetworkCookieJar
{
public:
    static constexpr int kMostOfHost = 1000;
    static constexpr int kMostHosts = 100;

    using QNetworkCookieJar::QNetworkCookieJar;

    // Longer paths first, then in the order they were placed.
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override;
    // Adds or replaces; removes none.
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

    int count() const;

private:
    struct Entry
    {
        QNetworkCookie cookie;
        std::uint64_t placed = 0;
    };
    struct Host
    {
        std::list<Entry> entries; // in the order placed
        QHash<QByteArray, std::list<Entry>::iterator> byIdentity;
        std::list<QString>::iterator inOrder;
    };
    static QByteArray identity(const QNetworkCookie& cookie);
    void insert(const QNetworkCookie& cookie);
    // `name` is read before anything goes: it may be one the jar holds.
    void dropHost(const QString& name);

    QHash<QString, Host> m_hosts;
    std::list<QString> m_hostOrder; // the host placed in longest ago first
    std::uint64_t m_placed = 0;
};
