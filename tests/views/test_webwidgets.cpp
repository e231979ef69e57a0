#include "qtprinters.h"
#include "scriptpage.h"

#include "dorodaz/application.h"
#include "dorodaz/widgets/kjsapiwebwidgetfactory.h"
#include "dorodaz/widgets/ktabhost.h"
#include "views/webviewmgr.h"
#include "views/webwidgets.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWindow>

namespace {

std::unique_ptr<KJsApiWebWidget> makePopup(const QString& id, const QVariantMap& options = {})
{
    std::unique_ptr<KJsApiWebWidget> popup(KJsApiWebWidgetFactory::createWidget("KJsApiPopupWebWidget", id, nullptr));
    popup->create(options);
    popup->setGeometry(100, 100, 200, 150);
    return popup;
}

int mouseHooks() { return KJsApiPopupWebWidget::hookedPopupCount(WH_MOUSE_LL); }
int keyboardHooks() { return KJsApiPopupWebWidget::hookedPopupCount(WH_KEYBOARD_LL); }

// A click at a screen point, as the window under it receives it.
void clickAt(QWindow* window, QPoint global)
{
    QMouseEvent press(QEvent::MouseButtonPress, window->mapFromGlobal(global), global, Qt::LeftButton, Qt::LeftButton,
                      {});
    QCoreApplication::sendEvent(window, &press);
}

int g_nextHookCalls = 0;
LRESULT countingHook(int, WPARAM, LPARAM) { return ++g_nextHookCalls, 0; }

} // namespace

TEST(WebWidgetClasses, ThreeAreRegisteredAndTheTabIsNot)
{
    for (const char* name : {"KJsApiDialogWebWidget", "KJsApiPopupWebWidget", "TestWebWidget"})
        EXPECT_TRUE(KJsApiWebWidgetFactory::isClassRegistered(name)) << name;
    EXPECT_FALSE(KJsApiWebWidgetFactory::isClassRegistered("KJsApiTabWebWidget"));
    EXPECT_EQ(KJsApiWebWidgetFactory::createWidget("KJsApiDialogWebWidget", "", nullptr), nullptr);
}

TEST(WebWidgetClasses, APopupIsHookedFromItsShowingToItsHiding)
{
    auto first = makePopup("first");
    auto second = makePopup("second");
    first->show();
    first->show();
    second->show();
    EXPECT_EQ(mouseHooks(), 2);
    EXPECT_EQ(keyboardHooks(), 2);
    first->hide();
    first.reset();
    EXPECT_EQ(mouseHooks(), 1);
    second->hide();
    EXPECT_EQ(mouseHooks(), 0);
    EXPECT_EQ(keyboardHooks(), 0);
}

TEST(WebWidgetClasses, AClickElsewhereHidesEveryShownPopupAndReachesTheNextHook)
{
    HHOOK older = SetWindowsHookExA(WH_MOUSE_LL, &countingHook, GetModuleHandleA(nullptr), 0);
    auto first = makePopup("first");
    auto second = makePopup("second");
    auto keeps = makePopup("keeps", {{"autoHide", false}});
    QWidget elsewhere;
    elsewhere.setGeometry(600, 600, 50, 50);
    elsewhere.show();
    first->show();
    second->show();
    keeps->show();

    // The first popup hides while the hook walks the popups; the walk goes on.
    g_nextHookCalls = 0;
    clickAt(elsewhere.windowHandle(), QPoint(610, 610));
    EXPECT_FALSE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_TRUE(keeps->isVisible());
    EXPECT_EQ(g_nextHookCalls, 1);

    // A click inside a popup leaves it shown.
    second->show();
    clickAt(second->windowHandle(), QPoint(150, 150));
    EXPECT_TRUE(second->isVisible());
    EXPECT_EQ(g_nextHookCalls, 2);

    // The last shown popup hides on the click and takes the hook away with it; the click still
    // passes on.
    keeps.reset();
    clickAt(elsewhere.windowHandle(), QPoint(610, 610));
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(mouseHooks(), 0);
    EXPECT_EQ(g_nextHookCalls, 3);
    clickAt(elsewhere.windowHandle(), QPoint(610, 610));
    EXPECT_EQ(g_nextHookCalls, 4);
    UnhookWindowsHookEx(older);
}

TEST(WebWidgetClasses, APopupHidesWhenItLosesActivationUnlessTheMouseIsOverIt)
{
    auto popup = makePopup("popup");
    popup->show();
    popup->setAttribute(Qt::WA_UnderMouse, true);
    QEvent deactivate(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(popup.get(), &deactivate);
    EXPECT_TRUE(popup->isVisible());
    popup->setAttribute(Qt::WA_UnderMouse, false);
    QCoreApplication::sendEvent(popup.get(), &deactivate);
    EXPECT_FALSE(popup->isVisible());

    auto steady = makePopup("steady", {{"autoHide", false}});
    steady->show();
    QCoreApplication::sendEvent(steady.get(), &deactivate);
    EXPECT_TRUE(steady->isVisible());
}

TEST(WebWidgetClasses, ATabWithoutATabHostShowsOnItsOwn)
{
    ScriptPage page;
    QString error;
    std::unique_ptr<KJsApiWebWidget> tab(KJsApiWebviewMgr::createWebWidget("tab", {{"windowType", "Tab"}}, error));
    ASSERT_TRUE(tab);
    EXPECT_EQ(static_cast<KJsApiTabWebWidget*>(tab.get())->container(), nullptr);
    tab->show();
    EXPECT_TRUE(tab->isVisible());
}

TEST(WebWidgetClasses, ATabLivesInItsHostAndClosingItClosesOnlyThatTab)
{
    ScriptPage page;
    KTabHostWidget host;
    auto* first = new QWidget;
    host.addFixedTab(first, "first");
    host.show();
    KCoreApplication::instance()->setTabHost(&host);

    const QJsonValue webview =
        page.call("WebviewMgr.create", {QJsonObject{{"id", "tab1"}, {"windowType", "Tab"}}}).toObject().value("data");
    QPointer<KJsApiWebWidget> tab = KJsApiWebWidget::find("tab1");
    ASSERT_TRUE(tab);
    QPointer<QWidget> container = static_cast<KJsApiTabWebWidget*>(tab.data())->container();
    ASSERT_TRUE(container);
    EXPECT_EQ(host.count(), 2);
    EXPECT_EQ(page.callOn(webview, "show"), ok());
    EXPECT_EQ(host.currentWidget(), container);
    // The tab's window is the one that carries the tabs.
    EXPECT_EQ(page.callOn(webview, "setWindowTitle", {"Second"}), ok());
    EXPECT_EQ(host.windowTitle(), "Second");
    EXPECT_EQ(page.callOn(webview, "hide"), ok());
    EXPECT_FALSE(host.isVisible());
    EXPECT_EQ(host.count(), 2);
    host.show();
    // Hidden on its own, the tab leaves the tab bar until it shows again.
    tab->hide();
    EXPECT_EQ(host.count(), 1);
    EXPECT_EQ(page.callOn(webview, "show"), ok());
    EXPECT_EQ(host.count(), 2);
    tab->setWindowTitle("Tab");
    EXPECT_EQ(host.tabText(1), "Tab");

    EXPECT_EQ(page.callOn(webview, "destroy"), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab.isNull() && container.isNull();
    }));
    EXPECT_EQ(host.count(), 1);
    EXPECT_TRUE(host.isVisible());
    // Gone, the tab leaves its window alone.
    EXPECT_EQ(page.callOn(webview, "destroy"), failed(3, "empty webwidget"));
    EXPECT_TRUE(host.isVisible());
    KCoreApplication::instance()->setTabHost(nullptr);
}

namespace {

// The host's browser as far as a widget sees it: a plain view for every page.
struct PlainViews final : IKJsApiWebViewProvider
{
    PlainViews() { KJsApiWebWidget::setViewProvider(this); }
    ~PlainViews() { KJsApiWebWidget::setViewProvider(nullptr); }
    QWidget* createView(KJsApiWebWidget*, const QString&) override { return new QWidget; }
};

std::unique_ptr<KJsApiWebWidget> makeDialog(const QString& id)
{
    return std::unique_ptr<KJsApiWebWidget>(KJsApiWebWidgetFactory::createWidget("KJsApiDialogWebWidget", id, nullptr));
}

} // namespace

TEST(WebWidgetClasses, ADialogGetsAShadowFrameAndATabOfTheSameShapeNone)
{
    auto dialog = makeDialog("dialog");
    dialog->create({});
    KJsApiTabWebWidget tab("tab");
    tab.setWindowFlag(Qt::FramelessWindowHint); // a frameless window of its own, as the dialog
    tab.create({});
    for (QWidget* widget : {static_cast<QWidget*>(dialog.get()), static_cast<QWidget*>(&tab)}) {
        widget->resize(200, 100);
        widget->show();
    }

    QWidget* frame = dialog->shadowFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->geometry(), dialog->rect());
    const int ring = dialog->contentsMargins().left();
    EXPECT_GT(ring, 0);
    EXPECT_EQ(dialog->contentsMargins(), frame->contentsMargins());
    // The ring is shaded over the round fill colour; the contents are not.
    const QImage shot = dialog->grab().toImage();
    EXPECT_LT(shot.pixelColor(ring - 1, 50).lightness(), dialog->roundFillColor().lightness());
    EXPECT_EQ(shot.pixelColor(100, 50), dialog->windowBackgroundColor());

    // Maximised, the window drops its frame and rounding; restored, it has them again.
    dialog->showMaximized();
    EXPECT_FALSE(dialog->getEnableFillet());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(dialog->contentsMargins(), QMargins());
    dialog->showNormal();
    EXPECT_TRUE(dialog->getEnableFillet());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(dialog->contentsMargins(), frame->contentsMargins());

    EXPECT_EQ(tab.shadowFrame(), nullptr);
    EXPECT_EQ(tab.contentsMargins(), QMargins());
    EXPECT_EQ(tab.grab().toImage().pixelColor(ring - 1, 50), tab.windowBackgroundColor());
}

TEST(WebWidgetClasses, ADialogRoundsItsCornersAsTheBaseDoes)
{
    auto dialog = makeDialog("dialog");
    dialog->resize(100, 80);
    dialog->setRoundFillColor(Qt::red);
    dialog->setWindowBackgroundColor(0xff0000ff);
    for (const bool frameless : {true, false}) {
        dialog->setWindowFlag(Qt::FramelessWindowHint, frameless);
        EXPECT_EQ(dialog->getEnableFillet(), frameless);
        EXPECT_EQ(dialog->getEnableFillet(), dialog->KJsApiWebWidget::getEnableFillet());
        const QImage shot = dialog->grab().toImage();
        EXPECT_EQ(shot.pixelColor(0, 0), frameless ? QColor(Qt::red) : QColor(Qt::blue)) << frameless;
        EXPECT_EQ(shot.pixelColor(50, 40), QColor(Qt::blue)) << frameless;
    }

    // The view's corners are cut with the window's.
    auto* view = new QWidget;
    dialog->setView(view);
    dialog->setWindowFlag(Qt::FramelessWindowHint, true);
    dialog->show();
    EXPECT_FALSE(view->mask().contains(QPoint(0, 0)));
    EXPECT_TRUE(view->mask().contains(view->rect().center()));
    dialog->setWindowFlag(Qt::FramelessWindowHint, false);
    dialog->show();
    dialog->resize(120, 90);
    EXPECT_TRUE(view->mask().isEmpty());
}

TEST(WebWidgetClasses, TheLoadingPageCoversTheViewUntilThePageIsReadyOrLoaded)
{
    PlainViews views;
    ScriptPage page;
    for (const bool byThePage : {true, false}) {
        const QString id = byThePage ? "ready" : "loaded";
        const QJsonObject attrs{{"isShow", true}, {"geo", QJsonObject{{"width", 300}, {"height", 200}}}};
        const QJsonValue webview =
            page.call("WebviewMgr.create", {QJsonObject{{"id", id}, {"url", "a.html"}, {"attrs", attrs}}})
                .toObject()
                .value("data");
        std::unique_ptr<KJsApiWebWidget> widget(KJsApiWebWidget::find(id));
        ASSERT_TRUE(widget && widget->view());
        const QPoint middle = widget->rect().center();
        QPointer<QWidget> loading = widget->loadingPage();
        ASSERT_TRUE(loading) << qPrintable(id);
        EXPECT_TRUE(loading->isVisible());
        EXPECT_EQ(loading->geometry(), widget->view()->geometry());
        EXPECT_EQ(widget->childAt(middle), loading.data());

        if (byThePage)
            EXPECT_EQ(page.callOn(webview, "pageReady"), ok());
        else
            widget->pageLoaded(true); // as the host's view tells it
        EXPECT_TRUE(loading.isNull()) << qPrintable(id);
        EXPECT_EQ(widget->childAt(middle), widget->view());
        EXPECT_EQ(widget->failedPage(), nullptr);
    }
}

TEST(WebWidgetClasses, AFailedLoadShowsTheFailedPageUntilALoadSucceeds)
{
    PlainViews views;
    auto dialog = makeDialog("dialog");
    dialog->create({{"url", "missing.html"}});
    dialog->resize(300, 200);
    dialog->show();
    const QPoint middle = dialog->rect().center();

    dialog->pageLoaded(false); // as the host's view reports the failure
    QPointer<QWidget> failed = dialog->failedPage();
    ASSERT_TRUE(failed);
    EXPECT_EQ(dialog->loadingPage(), nullptr);
    EXPECT_TRUE(failed->isVisible());
    EXPECT_EQ(failed->geometry(), dialog->view()->geometry());
    EXPECT_EQ(dialog->childAt(middle), failed.data());
    // A second failure keeps the page up; a load that succeeds takes it away.
    dialog->pageLoaded(false);
    EXPECT_EQ(dialog->failedPage(), failed.data());
    dialog->resize(400, 300);
    EXPECT_EQ(failed->geometry(), dialog->view()->geometry());
    dialog->pageLoaded(true);
    EXPECT_TRUE(failed.isNull());
    EXPECT_EQ(dialog->childAt(middle), dialog->view());
}

// The page starts inside the shadow frame; its drag areas count from its own corner.
TEST(WebWidgetClasses, DragAreasOfAFramedDialogAreThePages)
{
    PlainViews views;
    auto dialog = makeDialog("dialog");
    dialog->create({});
    dialog->resize(300, 200);
    dialog->show();
    dialog->move(100, 100);
    ASSERT_TRUE(dialog->shadowFrame());
    QWidget* view = dialog->view();
    dialog->addDragArea(QRect(0, 0, 40, 40));
    const auto drag = [&](QPoint from) {
        const QPoint global = view->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &press);
        QMouseEvent move(QEvent::MouseMove, from, global + QPoint(10, 0), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(view, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, from, global + QPoint(10, 0), Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(view, &release);
        return dialog->pos();
    };
    EXPECT_EQ(drag({42, 5}), QPoint(100, 100));
    EXPECT_EQ(drag({38, 5}), QPoint(110, 100));
}
