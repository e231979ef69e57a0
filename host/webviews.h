#pragma once
// The browser views of the web widgets that pages open: each shows its page in a view of its
// own, a page of the same script core, which has the objects only when its origin is the first
// page's. Relative addresses are relative to the first page.

#include "hostpage.h"

#include "dorodaz/widgets/kjsapiwebwidget.h"

#include <functional>
#include <vector>

namespace dorodaz::host {

class KHostViews final : public QObject, public IKJsApiWebViewProvider
{
    Q_OBJECT
public:
    KHostViews(QWebEngineProfile* profile, KScriptCore& core, const BridgeConfig& bridge, const KOriginGuard& guard,
               QUrl firstPage, bool headless);
    // Deletes the pages it made, and the windows that nothing else owns.
    ~KHostViews() override;

    // Views a page has open at once, with its frames and the views they opened: each holds a
    // megabyte or more of the host's and a renderer's share, and all go when the host ends.
    static constexpr int kMostViews = 64;

    QWidget* createView(KJsApiWebWidget* widget, const QString& url) override;
    QString refusal() override;
    // Sets a page up in its widget: title, closing, page events, the widget's scroll bars and
    // background.
    static void attach(KHostPage* page, KJsApiWebWidget* widget);
    // The plug-in a page belongs to: the one whose folder holds its file; empty for other pages.
    static QString pluginOfPage(const QUrl& url);

signals:
    // An uncaught error or unhandled rejection in one of the pages.
    void scriptFailed(const QString& message);

private:
    QWebEngineProfile* m_profile;
    KScriptCore& m_core;
    const BridgeConfig& m_bridge;
    const KOriginGuard& m_guard;
    const QUrl m_firstPage;
    const bool m_headless;
    // The budget key of the page whose call opened the view; 0 when no page's call did.
    std::int64_t openerBudget() const;
    struct View
    {
        QPointer<KHostPage> page;
        std::int64_t budget;
    };
    std::vector<View> m_pages;
    std::vector<QPointer<KJsApiWebWidget>> m_widgets;
};

} // namespace dorodaz::host
