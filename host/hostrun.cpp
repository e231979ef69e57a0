/*
 * Builds the browser profile, the window and the first page of a run, and turns what happens to
 * them into the program's exit status. The constructor does the wiring, start() shows the window
 * and begins the load, and the signals end in finish(), which keeps the first status it is given.
 * Cookies flow one way, from the browser's store into the caller's jar, which has to outlive the
 * run.
 */
#include "hostrun.h"

#include "dorodaz/application.h"
#include "dorodaz/logger.h"
#include "dorodaz/profile.h"
#include "dorodaz/skin/kfilefilter.h"

#include <QWebEngineCookieStore>
#include <QWebEngineView>

#include <cmath>
#include <cstdio>

namespace dorodaz::host {

KHostRun::KHostRun(const HostOptions& options, const QUrl& page, KScriptCore& core, QNetworkCookieJar& browserCookies)
    : m_options(options), m_url(page), m_guard(page), m_bridge(makeBridgeConfig(core.objectNames(), options.headless)),
      m_profile(std::make_unique<QWebEngineProfile>(QStringLiteral("dorodaz")))
{
    // The browser's own state lives in the profile folder too.
    m_profile->setPersistentStoragePath(KProfile::filePath(QStringLiteral("browser")));
    m_profile->setCachePath(KProfile::filePath(QStringLiteral("browser/cache")));

    QWebEngineCookieStore* cookies = m_profile->cookieStore();
    // A cookie of the same name, domain and path is replaced by the one inserted.
    connect(cookies, &QWebEngineCookieStore::cookieAdded, this,
            [&browserCookies](const QNetworkCookie& cookie) { browserCookies.insertCookie(cookie); });
    connect(cookies, &QWebEngineCookieStore::cookieRemoved, this,
            [&browserCookies](const QNetworkCookie& cookie) { browserCookies.deleteCookie(cookie); });
    // Comes after both connections: the store reports each saved cookie through cookieAdded, and
    // one reported with nobody connected would be lacking from the jar.
    cookies->loadAllCookies();

    // The profile does not own the handler. m_skinImages would go before m_profile in the default
    // member order, so the destructor resets the profile by hand while the handler still stands.
    m_profile->installUrlSchemeHandler(KSkinImageSchemeHandler::schemeName().toLatin1(), &m_skinImages);
    m_views = std::make_unique<KHostViews>(m_profile.get(), core, m_bridge, m_guard, page, options.headless);
    KJsApiWebWidget::setViewProvider(m_views.get());

    m_window = new KJsApiWebWidget;
    m_window->resize(1024, 768);
    m_tabs = new KTabHostWidget;
    m_window->setView(m_tabs);
    auto* view = new QWebEngineView;
    m_tabs->addFixedTab(view, QString());
    const PageInfo info{m_window->viewId(), HWND(m_window->shellWidget()->winId()), KHostViews::pluginOfPage(page), 0};
    m_page = new KHostPage(m_profile.get(), core, m_bridge, m_guard, info, options.headless, view);
    view->setPage(m_page);
    KHostViews::attach(m_page, m_window);
    connect(m_page, &QWebEnginePage::titleChanged, view, &QWidget::setWindowTitle);
    if (auto* app = KCoreApplication::instance()) {
        app->setMainWindow(m_window);
        app->setTabHost(m_tabs);
        // Pages open their dialogs over the windows published by name.
        app->setProperty("jsapiwebwidget_MainWindow", QVariant::fromValue(QList<QPointer<QWidget>>{m_window.data()}));
    }

    connect(m_page, &QWebEnginePage::windowCloseRequested, this, [this] { finish(0); });
    // A page may destroy the main window; that closes the first page too.
    connect(m_window, &QObject::destroyed, this, [this] { finish(0); });
    // With a display, only a closed page or window ends the run through finish(); the failures
    // below count in headless mode alone.
    if (!options.headless)
        return;
    connect(m_page, &KHostPage::scriptFailed, this, [this] { finish(1, QStringLiteral("the page failed")); });
    connect(m_views.get(), &KHostViews::scriptFailed, this, [this] { finish(1, QStringLiteral("a view failed")); });
    // A page that closes while it loads ends its load as failed, after its document ran.
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_documentRan = false; });
    connect(m_page, &KHostPage::documentOpened, this, [this] { m_documentRan = true; });
    // A failed load counts only if no document of the allowed origin has run since loadStarted.
    // For a page that closes itself while loading, m_documentRan is true by now, so the failure is
    // passed over and the close request gives status 0.
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (!ok && !m_documentRan)
            finish(1, QStringLiteral("the page did not load: %1").arg(m_page->requestedUrl().toString()));
    });
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus)
                    finish(1, QStringLiteral("the page's process ended"));
            });
    m_timeout.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this,
            [this] { finish(1, QStringLiteral("timed out after %1 s").arg(m_options.timeoutSeconds)); });
}

KHostRun::~KHostRun()
{
    if (auto* app = KCoreApplication::instance()) {
        app->setTabHost(nullptr);
        app->setProperty("jsapiwebwidget_MainWindow", QVariant());
    }
    KJsApiWebWidget::setViewProvider(nullptr);
    // Deleting the window emits destroyed, which would otherwise call finish(0) in the middle of
    // the teardown.
    if (m_window)
        disconnect(m_window, nullptr, this, nullptr);
    // Qt wants a profile's pages gone before the profile, so the profile goes last. The page and
    // the window may be null already if a page destroyed the window; deleting null does nothing.
    delete m_page;
    m_views.reset();
    delete m_window.data();
    m_profile.reset();
}

void KHostRun::start()
{
    KxLoggerLite::write(KxLoggerLite::Level::Info, QStringLiteral("host"),
                        QStringLiteral("opening %1").arg(m_url.toString()));
    m_window->show();
    m_page->load(m_url);
    // The time-out counts from here, not from construction. For 1.5 s this timer gets 1500 ms,
    // while main's watchdog, started earlier, allows 3500 ms.
    if (m_options.headless)
        m_timeout.start(int(std::lround(m_options.timeoutSeconds * 1000)));
}

void KHostRun::finish(int status, const QString& reason)
{
    // exit() only asks the event loop to end, so more signals can follow. A script failure's
    // status 1 is not turned into 0 by the page closing afterwards.
    if (m_finished)
        return;
    m_finished = true;
    if (!reason.isEmpty()) {
        std::fprintf(stderr, "dorodaz-host: %s\n", qPrintable(reason));
        KxLoggerLite::write(KxLoggerLite::Level::Error, QStringLiteral("host"), reason);
    }
    KxLoggerLite::write(KxLoggerLite::Level::Info, QStringLiteral("host"), QStringLiteral("exit %1").arg(status));
    QCoreApplication::exit(status);
}

} // namespace dorodaz::host
