#pragma once
// One run of the host: the window with the first page, and the status the program ends with.
// Headless, the run fails on an uncaught error, a failed load, a crashed page or the time-out.

#include "commandline.h"
#include "hostpage.h"
#include "skinscheme.h"
#include "webviews.h"

#include "dorodaz/widgets/kjsapiwebwidget.h"
#include "dorodaz/widgets/ktabhost.h"

#include <QNetworkCookieJar>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWebEngineProfile>

#include <memory>

namespace dorodaz::host {

class KHostRun final : public QObject
{
    Q_OBJECT
public:
    // The browser's cookies are kept in step in `browserCookies`, where the host's services read them.
    KHostRun(const HostOptions& options, const QUrl& page, KScriptCore& core, QNetworkCookieJar& browserCookies);
    // Deletes the page before the browser's profile, and both before the application goes.
    ~KHostRun() override;

    void start();

private:
    void finish(int status, const QString& reason = {});

    const HostOptions m_options;
    const QUrl m_url;
    const KOriginGuard m_guard;
    const BridgeConfig m_bridge;
    std::unique_ptr<QWebEngineProfile> m_profile;
    KSkinSchemeHandler m_skinImages;
    std::unique_ptr<KHostViews> m_views;
    // The main window: the first page's web widget, with a tab host in it. A page may destroy
    // it, so it is watched rather than owned.
    QPointer<KJsApiWebWidget> m_window;
    KTabHostWidget* m_tabs = nullptr;
    QPointer<KHostPage> m_page;
    QTimer m_timeout;
    bool m_documentRan = false;
    bool m_finished = false;
};

} // namespace dorodaz::host
