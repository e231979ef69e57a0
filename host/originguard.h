#pragma once
// Which frames may use the objects: those of the first page's origin. The browser reports a
// calling frame's origin as an address ("file:///" for local files, empty for data: and
// sandboxed frames); a page script reads its own from self.origin.

#include <QString>
#include <QUrl>

namespace dorodaz::host {

class KOriginGuard
{
public:
    explicit KOriginGuard(const QUrl& firstPage) : m_origin(originOf(firstPage)) {}

    // As self.origin reads it, such as "file://" or "http://127.0.0.1:8080"; empty for an
    // opaque origin, which no frame can match.
    QString origin() const { return m_origin; }
    bool allows(const QUrl& address) const { return !m_origin.isEmpty() && originOf(address) == m_origin; }
    // Whether a main frame that goes to this address leaves the origin. An about: document
    // takes the origin of the page that opened it, so it is judged by what it announces.
    bool leavesOrigin(const QUrl& address) const
    {
        return address.scheme() != QLatin1String("about") && !allows(address);
    }

    static QString originOf(const QUrl& address);

private:
    QString m_origin;
};

} // namespace dorodaz::host
