#include "skinscheme.h"

#include "dorodaz/skin/kfilefilter.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

namespace dorodaz::host {

void KSkinSchemeHandler::registerScheme()
{
    QWebEngineUrlScheme scheme(KSkinImageSchemeHandler::schemeName().toLatin1());
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Pages of any origin may show the icons, which are the same for all.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalAccessAllowed |
                    QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void KSkinSchemeHandler::requestStarted(QWebEngineUrlRequestJob* job)
{
    const QByteArray png = KSkinImageSchemeHandler::image(job->requestUrl().toString());
    if (png.isEmpty()) {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto* body = new QBuffer(job);
    body->setData(png);
    job->reply("image/png", body);
}

} // namespace dorodaz::host
