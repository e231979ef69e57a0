#pragma once
// The skin image scheme in the browser: an <img> of a path from getSkinIconPathInfo shows the
// icon in the current skin.

#include <QWebEngineUrlSchemeHandler>

namespace dorodaz::host {

class KSkinSchemeHandler final : public QWebEngineUrlSchemeHandler
{
    Q_OBJECT
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    // Before the application is made.
    static void registerScheme();
    void requestStarted(QWebEngineUrlRequestJob* job) override;
};

} // namespace dorodaz::host
