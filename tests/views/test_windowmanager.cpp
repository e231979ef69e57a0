// What needs a window manager: activation, maximising, the popup's auto-hide and dragging a
// frameless window. Runs under tests/views/with-window-manager.sh.

#include "webviewfixture.h"

#include "dorodaz/widgets/kjsapiwebwidgetfactory.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QWindow>

namespace {

// Real pointer input, through the display; this program keeps handling its events meanwhile.
void pointer(const QStringList& steps)
{
    QProcess xdotool;
    xdotool.start("xdotool", steps);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return xdotool.state() == QProcess::NotRunning; }));
}

bool activate(QWidget& window)
{
    window.raise();
    window.activateWindow();
    return ScriptPage::waitFor([&] { return window.isActiveWindow(); });
}

// Where the window manager leaves a window once it is done placing it: the position that then
// stays for a while. Under load it may still move the window after the first position is seen.
QPoint settledPosition(const QWidget& window)
{
    QPoint last = window.frameGeometry().topLeft();
    QElapsedTimer still;
    still.start();
    ScriptPage::waitFor([&] {
        const QPoint now = window.frameGeometry().topLeft();
        if (now != last) {
            last = now;
            still.restart();
        }
        return still.elapsed() >= 400;
    });
    return last;
}

} // namespace

TEST_F(WebviewTest, MaximisesRestoresAndGoesFullScreen)
{
    ASSERT_TRUE(ScriptPage::waitFor([&] { return own->windowHandle() && own->windowHandle()->isExposed(); }));
    EXPECT_EQ(call("setMaximize"), ok());
    EXPECT_TRUE(ScriptPage::waitFor([&] { return call("isMaximize") == ok(true); }));
    EXPECT_EQ(call("setRestore"), ok());
    EXPECT_TRUE(ScriptPage::waitFor([&] { return call("isMaximize") == ok(false); }));
    EXPECT_EQ(call("setFullScreen"), ok());
    EXPECT_TRUE(ScriptPage::waitFor([&] { return call("isFullScreen") == ok(true); }));
    EXPECT_EQ(call("setMinimize"), ok());
    EXPECT_TRUE(ScriptPage::waitFor([&] { return call("isMinimize") == ok(true); }));
}

TEST_F(WebviewTest, ActivationIsHeard)
{
    QWidget other;
    other.setGeometry(600, 500, 200, 100);
    other.show();
    ASSERT_TRUE(activate(other));
    const auto heard = page.function();
    EXPECT_EQ(call("addWindowActivateStateListener", {heard}), ok());
    EXPECT_EQ(call("takeFocus"), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] {
        return !page.calls(heard).empty() && page.calls(heard).back() == QJsonArray{QJsonObject{{"isActive", true}}};
    }));
    ASSERT_TRUE(activate(other));
    EXPECT_TRUE(ScriptPage::waitFor([&] {
        return page.calls(heard).back() == QJsonArray{QJsonObject{{"isActive", false}}};
    }));
}

TEST_F(WebviewTest, APopupHidesWhenAnotherWindowIsActivated)
{
    ASSERT_EQ(
        page.call("WebviewMgr.create",
                  {QJsonObject{
                      {"id", "popup"},
                      {"windowType", "Popup"},
                      {"attrs",
                       QJsonObject{{"isShow", true},
                                   {"geo", QJsonObject{{"x", 100}, {"y", 100}, {"width", 200}, {"height", 150}}}}}}})
            .toObject()
            .value("success"),
        true);
    std::unique_ptr<KJsApiWebWidget> popup(KJsApiWebWidget::find("popup"));
    pointer({"mousemove", "900", "900"});
    ASSERT_TRUE(activate(*popup));
    ASSERT_TRUE(activate(*own));
    EXPECT_TRUE(ScriptPage::waitFor([&] { return !popup->isVisible(); }));
}

TEST_F(WebviewTest, DragAreasMoveTheWindowUnderTheWindowManager)
{
    own->setWindowFlag(Qt::FramelessWindowHint);
    own->setGeometry(200, 200, 400, 300);
    own->setView(new QWidget);
    own->show();
    ASSERT_TRUE(activate(*own));
    ASSERT_TRUE(ScriptPage::waitFor([&] { return own->windowHandle()->isExposed(); }));
    own->move(200, 200);
    ASSERT_TRUE(ScriptPage::waitFor([&] { return own->frameGeometry().topLeft() == QPoint(200, 200); }));
    EXPECT_EQ(call("setDragArea", {QJsonObject{{"x", 0}, {"y", 0}, {"w", 400}, {"h", 40}}}), ok());
    EXPECT_EQ(call("setBlackDragArea", {QJsonObject{{"x", 300}, {"y", 0}, {"w", 100}, {"h", 40}}}), ok());

    const auto drag = [&](QPoint inWindow, QPoint by) {
        const QPoint from = own->mapToGlobal(inWindow);
        const QPoint to = from + by;
        pointer({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1", "sleep", "0.2",
                 "mousemove", QString::number(to.x()), QString::number(to.y()), "sleep", "0.2", "mouseup", "1"});
    };
    const QPoint start = settledPosition(*own);
    drag({350, 20}, {80, 60});
    EXPECT_EQ(settledPosition(*own), start) << "a black area does not move the window";
    ASSERT_TRUE(activate(*own));
    const QPoint before = settledPosition(*own);
    drag({50, 20}, {80, 60});
    EXPECT_TRUE(ScriptPage::waitFor([&] { return own->frameGeometry().topLeft() == before + QPoint(80, 60); }))
        << own->frameGeometry().topLeft().x() << "," << own->frameGeometry().topLeft().y();
}
