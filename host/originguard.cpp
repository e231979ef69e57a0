#include "originguard.h"

namespace dorodaz::host {

QString KOriginGuard::originOf(const QUrl& address)
{
    const QString scheme = address.scheme().toLower();
    if (scheme == QLatin1String("file"))
        return QStringLiteral("file://");
    // A blob address carries the origin of the document that made it.
    if (scheme == QLatin1String("blob"))
        return originOf(QUrl(address.path()));
    int defaultPort = 0;
    if (scheme == QLatin1String("http"))
        defaultPort = 80;
    else if (scheme == QLatin1String("https"))
        defaultPort = 443;
    if (!defaultPort || address.host().isEmpty())
        return {}; // data:, about:, a sandboxed frame's empty address: opaque
    QUrl origin;
    origin.setScheme(scheme);
    origin.setHost(address.host());
    if (const int port = address.port(defaultPort); port != defaultPort)
        origin.setPort(port);
    return origin.toString(QUrl::FullyEncoded);
}

} // namespace dorodaz::host
