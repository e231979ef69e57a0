#include "webviews.h"

#include "dorodaz/plugins/kpluginmanager.h"

#include <QWebEngineScript>
#include <QWebEngineView>

namespace dorodaz::host {

namespace {

// Applies what the page asked of its widget to the page itself.
void applyStyle(KHostPage* page, KJsApiWebWidget* widget)
{
    page->setBackgroundColor(widget->windowBackgroundColor());
    const auto overflow = [](bool hidden) { return hidden ? QStringLiteral("'hidden'") : QStringLiteral("''"); };
    page->runJavaScript(QStringLiteral("document.documentElement && (document.documentElement.style.overflowX = %1, "
                                       "document.documentElement.style.overflowY = %2);")
                            .arg(overflow(widget->isXScrollBarDisabled()), overflow(widget->isYScrollBarDisabled())),
                        QWebEngineScript::ApplicationWorld);
}

} // namespace

KHostViews::KHostViews(QWebEngineProfile* profile, KScriptCore& core, const BridgeConfig& bridge,
                       const KOriginGuard& guard, QUrl firstPage, bool headless)
    : m_profile(profile), m_core(core), m_bridge(bridge), m_guard(guard), m_firstPage(std::move(firstPage)),
      m_headless(headless)
{}

KHostViews::~KHostViews()
{
    for (const View& view : m_pages)
        delete view.page.data();
    for (const auto& widget : m_widgets)
        if (widget && !widget->parentWidget())
            delete widget.data();
}

QWidget* KHostViews::createView(KJsApiWebWidget* widget, const QString& url)
{
    // No address shows an empty page, not the first page once more.
    const QUrl address = url.isEmpty() ? QUrl(QStringLiteral("about:blank")) : m_firstPage.resolved(QUrl(url));
    auto* view = new QWebEngineView;
    PageInfo info{widget->viewId(), HWND(widget->window()->winId()), pluginOfPage(address), 0};
    // The core's caller is the page whose call opened the view: the view counts in its budgets.
    info.budgetId = openerBudget();
    auto* page = new KHostPage(m_profile, m_core, m_bridge, m_guard, info, m_headless, view);
    view->setPage(page);
    connect(page, &KHostPage::scriptFailed, this, &KHostViews::scriptFailed);
    // A page that closes itself closes its view, as destroy would: a view that is its own window
    // takes the window with it, a tab closes only itself.
    connect(page, &QWebEnginePage::windowCloseRequested, widget, [widget] {
        widget->setAttribute(Qt::WA_DeleteOnClose);
        widget->close();
    });
    connect(page, &QWebEnginePage::loadFinished, widget, &KJsApiWebWidget::pageLoaded);
    attach(page, widget);
    // Only what still lives is kept, so that the lists stay as long as the open views.
    std::erase_if(m_pages, [](const View& v) { return v.page.isNull(); });
    std::erase_if(m_widgets, [](const auto& w) { return w.isNull(); });
    m_pages.push_back({page, info.budgetId});
    m_widgets.emplace_back(widget);
    page->load(address);
    return view;
}

std::int64_t KHostViews::openerBudget() const
{
    const CallerContext* opener = m_core.currentCallerContext();
    const KScriptPage* page = opener ? m_core.page(opener->browserId) : nullptr;
    return page ? page->budgetId() : 0;
}

QString KHostViews::refusal()
{
    const std::int64_t budget = openerBudget();
    const auto open =
        std::count_if(m_pages.begin(), m_pages.end(), [budget](const View& v) { return v.page && v.budget == budget; });
    if (open < kMostViews)
        return {};
    return QStringLiteral("too many views: a page and the views it opened have at most %1 open").arg(kMostViews);
}

QString KHostViews::pluginOfPage(const QUrl& url)
{
    const KPluginManager* plugins = KPluginManager::getInstance();
    return plugins && url.isLocalFile() ? plugins->pluginOfFile(url.toLocalFile()) : QString();
}

void KHostViews::attach(KHostPage* page, KJsApiWebWidget* widget)
{
    connect(page, &QWebEnginePage::titleChanged, widget, [widget](const QString& title) {
        widget->setWindowTitle(title);
        widget->notifyWebviewEvent(
            QVariantMap{{QStringLiteral("type"), QStringLiteral("titleChanged")}, {QStringLiteral("title"), title}});
    });
    connect(widget, &KJsApiWebWidget::sigViewStyleChanged, page, [page, widget] { applyStyle(page, widget); });
    connect(page, &QWebEnginePage::loadFinished, widget, [page, widget](bool ok) {
        applyStyle(page, widget);
        widget->notifyWebviewEvent(QVariantMap{{QStringLiteral("type"), QStringLiteral("loadFinished")},
                                               {QStringLiteral("ok"), ok},
                                               {QStringLiteral("url"), page->url().toString()}});
    });
}

} // namespace dorodaz::host
