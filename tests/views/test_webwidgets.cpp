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
    EXPECT_EQ(page.callOn(webview, "hide"), ok());
    EXPECT_EQ(host.count(), 1);
    EXPECT_EQ(page.callOn(webview, "show"), ok());
    EXPECT_EQ(page.callOn(webview, "setWindowTitle", {"Second"}), ok());
    EXPECT_EQ(host.tabText(1), "Second");

    EXPECT_EQ(page.callOn(webview, "destroy"), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return tab.isNull() && container.isNull();
    }));
    EXPECT_EQ(host.count(), 1);
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(page.callOn(webview, "destroy"), failed(3, "empty webshellwidget"));
    KCoreApplication::instance()->setTabHost(nullptr);
}
