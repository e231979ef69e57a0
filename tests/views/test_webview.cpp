#include "webviewfixture.h"

#include "dorodaz/widgets/klitestyle.h"

#include <QCoreApplication>
#include <QMouseEvent>

namespace {

const QJsonObject noShell = failed(3, "empty webshellwidget");
const QJsonObject noWidget = failed(3, "empty webwidget");
const QJsonObject wrong = failed(1, "wrong parameters.");

struct ScaleGuard
{
    explicit ScaleGuard(double scale) { KLiteStyle::setDpi(scale); }
    ~ScaleGuard() { KLiteStyle::setDpi(1.0); }
};

} // namespace

TEST_F(WebviewTest, ListsItsFiftyNineMembersInOrder)
{
    const QStringList members = page.members(webview);
    ASSERT_EQ(members.size(), 59);
    EXPECT_EQ(members.first(), "addHideListener");
    EXPECT_EQ(members.at(16), "destroy");
    EXPECT_EQ(members.at(38), "setGeometry");
    EXPECT_EQ(members.last(), "invokeGeneralMethodAsync");
}

TEST_F(WebviewTest, WithoutItsWidgetEveryMemberAnswersWhatItNeeds)
{
    const QJsonValue orphan = webviewOf("no-such-view");
    const std::pair<const char*, QJsonArray> shellMembers[] = {{"destroy", {}},
                                                               {"hide", {}},
                                                               {"setMode", {true}},
                                                               {"setWindowTitle", {"t"}},
                                                               {"setEnableStayOnTop", {true}},
                                                               {"getScreenNumber", {}},
                                                               {"isMaximize", {}},
                                                               {"isMinimize", {}},
                                                               {"isFullScreen", {}},
                                                               {"setWindowFlags", {QJsonValue(QJsonArray{1})}},
                                                               {"setWindowFlag", {QJsonObject{{"flag", 1}}}},
                                                               {"setAttribute", {QJsonObject{{"attribute", 1}}}},
                                                               {"setGeometry", {QJsonObject{}}},
                                                               {"setSize", {QJsonObject{}}},
                                                               {"setMaximize", {}},
                                                               {"setMinimize", {}},
                                                               {"setRestore", {}},
                                                               {"setFullScreen", {}},
                                                               {"setMinimumSize", {QJsonObject{}}},
                                                               {"setMaximumSize", {QJsonObject{}}},
                                                               {"setMinimumWidth", {1}},
                                                               {"setMinimumHeight", {1}},
                                                               {"setMaximumWidth", {1}},
                                                               {"setMaximumHeight", {1}},
                                                               {"removeShowListener", {}},
                                                               {"addHideListener", {page.function()}}};
    for (const auto& [member, args] : shellMembers)
        EXPECT_EQ(callOn(orphan, member, args), noShell) << member;
    const std::pair<const char*, QJsonArray> widgetMembers[] = {
        {"show", {}},
        {"takeFocus", {}},
        {"setResizeable", {true}},
        {"getSize", {}},
        {"getGeometry", {}},
        {"setRoundFillColor", {QJsonObject{}}},
        {"setWindowBackgroundColor", {QJsonObject{}}},
        {"setDisableScrollBar", {true}},
        {"setDragArea", {QJsonObject{}}},
        {"clearDragArea", {}},
        {"pageReady", {}},
        {"getID", {}},
        {"setDragEnterEnable", {true}},
        {"invokeGeneralMethod", {QJsonObject{{"funcName", "echo"}, {"funcParam", 1}}}},
        {"addDragEnterListener", {page.function()}},
        {"removeWebviewEventListener", {}}};
    for (const auto& [member, args] : widgetMembers)
        EXPECT_EQ(callOn(orphan, member, args), noWidget) << member;
}

TEST_F(WebviewTest, AWidgetThatGoesIsNeverFoundAgainBySameObject)
{
    EXPECT_EQ(call("getID"), ok("test-view"));
    own.reset();
    EXPECT_EQ(call("getID"), noWidget);
    EXPECT_EQ(call("hide"), noShell);
    own = std::make_unique<KJsApiWebWidget>(QStringLiteral("test-view"));
    EXPECT_EQ(call("getID"), noWidget);
    EXPECT_EQ(callOn(page.call("WebviewMgr.getWebview").toObject().value("data"), "getID"), ok("test-view"));
}

TEST_F(WebviewTest, AViewIdKeepsALeadingByteOrderMark)
{
    for (const QChar mark : {QChar(0xFEFF), QChar(0xFFFE)}) {
        const QString id = mark + QStringLiteral("view");
        const KJsApiWebWidget widget(id);
        EXPECT_EQ(callOn(page.call("WebviewMgr.getWebview", {id}).toObject().value("data"), "getID"), ok(id));
    }
}

TEST_F(WebviewTest, ShowsHidesAndTitlesItsWindow)
{
    EXPECT_EQ(call("hide"), ok());
    EXPECT_FALSE(own->isVisible());
    EXPECT_EQ(call("show"), ok());
    EXPECT_TRUE(own->isVisible());
    EXPECT_EQ(call("setWindowTitle", {"Hello"}), ok());
    EXPECT_EQ(own->windowTitle(), "Hello");
    EXPECT_EQ(call("setMode", {true}), ok());
    EXPECT_EQ(own->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(call("setMode", {0}), ok());
    EXPECT_EQ(own->windowModality(), Qt::NonModal);
    EXPECT_EQ(call("isMaximize"), ok(false));
    EXPECT_EQ(call("getScreenNumber"), ok(0));
}

TEST_F(WebviewTest, BooleansConvertAndWhatDoesNotConvertCountsAsTrue)
{
    const std::pair<QJsonValue, bool> cases[] = {
        {true, true},
        {false, false},
        {1, true},
        {0, false},
        {"1", true},
        {"0", false},
        {"no boolean", true},
        {QJsonObject{}, true},
        {QJsonArray{}, true},
        {QJsonValue::Null, false},
    };
    for (const auto& [value, modal] : cases) {
        own->setResizeable(!modal);
        EXPECT_EQ(call("setMode", {value}), ok()) << value.toVariant().toString().toStdString();
        EXPECT_EQ(own->windowModality(), modal ? Qt::ApplicationModal : Qt::NonModal) << value.type();
        EXPECT_EQ(call("setResizeable", {value}), ok());
        EXPECT_EQ(own->isResizeable(), modal) << value.type();
    }
    EXPECT_EQ(call("setMode"), ok());
    EXPECT_EQ(own->windowModality(), Qt::NonModal);
}

TEST_F(WebviewTest, WindowFlagsAreAddedAndClearedOneAtATime)
{
    const Qt::WindowFlags before = own->windowFlags();
    EXPECT_EQ(call("setEnableStayOnTop", {true}), ok());
    EXPECT_EQ(own->windowFlags(), before | Qt::WindowStaysOnTopHint);
    EXPECT_EQ(call("setEnableStayOnTop", {false}), ok());
    EXPECT_EQ(own->windowFlags(), before);

    EXPECT_EQ(call("setWindowFlags", {QJsonValue(QJsonArray{})}), failed(1, "missing required parameters."));
    EXPECT_EQ(call("setWindowFlags", {"not a list"}), failed(1, "missing required parameters."));
    EXPECT_EQ(call("setWindowFlags", {QJsonValue(QJsonArray{0})}), ok());
    EXPECT_EQ(own->windowFlags(), before);
    EXPECT_EQ(call("setWindowFlags", {QJsonValue(QJsonArray{0x800, "x"})}), ok());
    EXPECT_TRUE(own->windowFlags().testFlag(Qt::FramelessWindowHint));

    EXPECT_EQ(call("setWindowFlag", {QJsonObject{{"on", true}}}), wrong);
    EXPECT_EQ(call("setWindowFlag", {"no object"}), wrong);
    EXPECT_EQ(call("setWindowFlag", {QJsonObject{{"flag", 0x800}, {"on", false}}}), ok());
    EXPECT_FALSE(own->windowFlags().testFlag(Qt::FramelessWindowHint));
}

TEST_F(WebviewTest, AttributesOutsideQtsAreRefused)
{
    for (const QJsonValue& attribute : {QJsonValue(2000000000), QJsonValue(-1), QJsonValue(int(Qt::WA_AttributeCount))})
        EXPECT_EQ(call("setAttribute", {QJsonObject{{"attribute", attribute}}}), wrong) << attribute.toInt();
    EXPECT_EQ(call("setAttribute", {QJsonObject{}}), wrong);
    EXPECT_EQ(call("setAttribute", {QJsonObject{{"attribute", int(Qt::WA_TranslucentBackground)}}}), ok());
    EXPECT_TRUE(own->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(call("setAttribute", {QJsonObject{{"attribute", int(Qt::WA_TranslucentBackground)}, {"on", false}}}),
              ok());
    EXPECT_FALSE(own->testAttribute(Qt::WA_TranslucentBackground));
}

TEST_F(WebviewTest, SizesAndPositionsCrossInLogicalPixels)
{
    ScaleGuard scale(1.5);
    own->resize(301, 151);
    EXPECT_EQ(call("getSize"), ok(QJsonObject{{"w", 200}, {"h", 100}}));
    EXPECT_EQ(call("setSize", {QJsonObject{{"w", 200}, {"h", 100}}}), ok());
    EXPECT_EQ(own->size(), QSize(300, 150));
    EXPECT_EQ(call("setGeometry", {QJsonObject{{"x", 10}, {"y", 21}}}), ok());
    EXPECT_EQ(own->geometry(), QRect(15, 31, 300, 150));
    EXPECT_EQ(call("setGeometry", {QJsonObject{}}), ok());
    EXPECT_EQ(own->geometry(), QRect(0, 0, 300, 150));
    const QPoint global = own->mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(call("getGeometry"), ok(QJsonObject{{"x", int(global.x() / 1.5)}, {"y", int(global.y() / 1.5)}}));

    KLiteStyle::setDpi(0);
    own->resize(301, 10);
    EXPECT_EQ(call("getSize"), ok(QJsonObject{{"w", 301}, {"h", 10}}));
}

TEST_F(WebviewTest, HugeSizesAndPositionsStayWithinWhatAWidgetHolds)
{
    // Scaled, each value passes what an int holds; it lands at the largest a widget takes, on
    // its own side of zero.
    ScaleGuard scale(1.5);
    EXPECT_EQ(call("setMaximumSize", {QJsonObject{{"maxw", 10}, {"maxh", 10}}}), ok());
    EXPECT_EQ(call("setMaximumSize", {QJsonObject{{"maxw", 2000000000}, {"maxh", 2000000000}}}), ok());
    EXPECT_EQ(own->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(call("setSize", {QJsonObject{{"w", 2000000000}, {"h", 2000000000}}}), ok());
    EXPECT_EQ(own->size(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    EXPECT_EQ(call("setGeometry", {QJsonObject{{"x", 2000000000}, {"y", -2000000000}}}), ok());
    EXPECT_EQ(own->geometry().topLeft(), QPoint(QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX));
    EXPECT_EQ(call("setMaximumHeight", {10}), ok());
    EXPECT_EQ(call("setMaximumHeight", {2000000000}), ok());
    EXPECT_EQ(own->maximumHeight(), QWIDGETSIZE_MAX);
    // A drag area's far edge stays in range too.
    EXPECT_EQ(call("setDragArea", {QJsonObject{{"x", 2000000000}, {"w", 2000000000}, {"h", 10}}}), ok());
    EXPECT_TRUE(own->isInDragArea(QPoint(QWIDGETSIZE_MAX / 2 + 10, 5)));
}

TEST_F(WebviewTest, SizeLimitsRefuseNegativeValues)
{
    EXPECT_EQ(call("setMinimumWidth", {"no number"}), ok());
    EXPECT_EQ(own->minimumWidth(), 0);
    EXPECT_EQ(call("setMinimumWidth", {-1}), wrong);
    EXPECT_EQ(call("setMaximumHeight", {"250"}), ok());
    EXPECT_EQ(own->maximumHeight(), 250);
    EXPECT_EQ(call("setMinimumSize", {QJsonObject{{"minw", 100}, {"minh", 80}}}), ok());
    EXPECT_EQ(own->minimumSize(), QSize(100, 80));
    EXPECT_EQ(call("setMinimumSize", {QJsonObject{{"minw", -1}, {"minh", 5}}}), wrong);
    EXPECT_EQ(call("setMaximumSize", {QJsonObject{{"maxw", 5}, {"maxh", -5}}}), wrong);
    EXPECT_EQ(own->minimumSize(), QSize(100, 80));
    EXPECT_EQ(call("setMinimumSize", {"no object"}), wrong);
}

TEST_F(WebviewTest, SetSizeWithTheShellAliveAndTheWidgetGoneActsOnNothing)
{
    QWidget shell;
    auto* inner = new KJsApiWebWidget(QStringLiteral("inner-view"), &shell);
    const QJsonValue view = webviewOf("inner-view");
    delete inner;
    EXPECT_EQ(callOn(view, "setSize", {QJsonObject{{"w", 10}, {"h", 10}}}), noWidget);
    EXPECT_EQ(callOn(view, "hide"), ok());
}

TEST_F(WebviewTest, DestroyClosesAndDeletesTheWindow)
{
    QPointer<KJsApiWebWidget> watched = own.release();
    EXPECT_EQ(call("destroy"), ok());
    ASSERT_TRUE(ScriptPage::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    }));
    EXPECT_EQ(call("destroy"), noShell);
}

TEST_F(WebviewTest, PageMembersReachTheWidget)
{
    EXPECT_EQ(call("setDisableXScrollBar", {true}), ok());
    EXPECT_TRUE(own->isXScrollBarDisabled());
    EXPECT_FALSE(own->isYScrollBarDisabled());
    EXPECT_EQ(call("setDisableScrollBar", {true}), ok());
    EXPECT_TRUE(own->isYScrollBarDisabled());
    EXPECT_EQ(call("setDisableYScrollBar", {false}), ok());
    EXPECT_FALSE(own->isYScrollBarDisabled());
    EXPECT_EQ(call("setResizeable", {1}), ok());
    EXPECT_TRUE(own->isResizeable());
    EXPECT_EQ(call("setDragEnterEnable", {true}), ok());
    EXPECT_TRUE(own->isDragEnterEnabled());
    EXPECT_EQ(call("pageReady"), ok());
    EXPECT_TRUE(own->isPageReady());
}

TEST_F(WebviewTest, ColoursParseOrFallBackToWhite)
{
    EXPECT_EQ(call("setRoundFillColor", {"no object"}), wrong);
    EXPECT_EQ(call("setRoundFillColor", {QJsonObject{{"fillColor", "#102030"}}}), ok(true));
    EXPECT_EQ(own->roundFillColor(), QColor("#102030"));
    for (const QJsonObject& options : {QJsonObject{}, QJsonObject{{"fillColor", "no colour"}}}) {
        own->setRoundFillColor(Qt::black);
        EXPECT_EQ(call("setRoundFillColor", {options}), ok(true));
        EXPECT_EQ(own->roundFillColor(), QColor(Qt::white));
    }

    EXPECT_EQ(call("setWindowBackgroundColor", {QJsonObject{{"r", 256}}}), wrong);
    EXPECT_EQ(call("setWindowBackgroundColor", {"no object"}), wrong);
    EXPECT_EQ(call("setWindowBackgroundColor", {QJsonObject{{"r", -1}, {"g", 0}, {"b", 0}}}), ok(true));
    EXPECT_EQ(own->windowBackgroundColor(), QColor(255, 0, 0));
    EXPECT_EQ(call("setWindowBackgroundColor", {QJsonObject{}}), ok(true));
    EXPECT_EQ(own->windowBackgroundColor(), QColor(255, 255, 255));
    EXPECT_EQ(call("setWindowBackgroundColor", {QJsonObject{{"r", 1}, {"g", 2}, {"b", 3}}}), ok(true));
    EXPECT_EQ(own->windowBackgroundColor(), QColor(1, 2, 3));
}

TEST_F(WebviewTest, DragAreasMoveAFramelessWindowAndBlackAreasDoNot)
{
    own->setWindowFlag(Qt::FramelessWindowHint);
    own->show();
    own->move(100, 100);
    auto* content = new QWidget;
    own->setView(content);
    EXPECT_EQ(call("setDragArea", {QJsonObject{{"x", 0}, {"y", 0}, {"w", 400}, {"h", 40}}}), ok());
    EXPECT_EQ(call("setBlackDragArea", {QJsonObject{{"x", 350}, {"y", 0}, {"w", 50}, {"h", 40}}}), ok());

    const auto drag = [&](QPoint from, QPoint by) {
        const QPoint global = own->mapToGlobal(from);
        QMouseEvent press(QEvent::MouseButtonPress, from, global, Qt::LeftButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(content, &press);
        QMouseEvent move(QEvent::MouseMove, from + by, global + by, Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(content, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, from + by, global + by, Qt::LeftButton, {}, {});
        QCoreApplication::sendEvent(content, &release);
    };
    drag({20, 20}, {30, 10});
    EXPECT_EQ(own->pos(), QPoint(130, 110));
    drag({370, 20}, {30, 10});
    EXPECT_EQ(own->pos(), QPoint(130, 110));
    drag({20, 200}, {30, 10});
    EXPECT_EQ(own->pos(), QPoint(130, 110));
    EXPECT_EQ(call("clearBlackDragArea"), ok());
    drag({370, 20}, {-30, 0});
    EXPECT_EQ(own->pos(), QPoint(100, 110));
    EXPECT_EQ(call("clearDragArea"), ok());
    drag({20, 20}, {30, 10});
    EXPECT_EQ(own->pos(), QPoint(100, 110));
}

TEST_F(WebviewTest, GeneralMethodsCallTheWidgetByName)
{
    QVariantList answers;
    QObject::connect(own.get(), &KJsApiWebWidget::sigInvokeMethodFinished,
                     [&answers](const QVariant& value) { answers << value; });
    EXPECT_EQ(call("invokeGeneralMethod", {QJsonObject{{"funcName", "x"}}}), wrong);
    EXPECT_EQ(call("invokeGeneralMethod", {QJsonObject{{"funcParam", 1}}}), wrong);
    EXPECT_EQ(call("invokeGeneralMethod", {QJsonObject{{"funcName", "echo"}, {"funcParam", QJsonValue::Null}}}), wrong);
    EXPECT_EQ(call("invokeGeneralMethod", {"no object"}), wrong);
    EXPECT_EQ(call("invokeGeneralMethodAsync", {QJsonObject{{"funcName", "x"}}}), failed(3, "wrong parameters."));
    EXPECT_EQ(call("invokeGeneralMethod", {QJsonObject{{"funcName", "noSuchMethod"}, {"funcParam", 1}}}), ok(false));
    EXPECT_EQ(call("invokeGeneralMethodAsync", {QJsonObject{{"funcName", "noSuchMethod"}, {"funcParam", 1}}}),
              ok(false));
    // Signals are the widget's own: a page cannot emit them.
    for (const char* member : {"invokeGeneralMethod", "invokeGeneralMethodAsync"})
        for (const char* signal : {"sigInvokeMethodFinished", "sigWebviewEvent"})
            EXPECT_EQ(call(member, {QJsonObject{{"funcName", signal}, {"funcParam", 1}}}), ok(false)) << signal;
    EXPECT_EQ(answers.count(), 0);
    EXPECT_EQ(call("invokeGeneralMethod", {QJsonObject{{"funcName", "echo"}, {"funcParam", QJsonObject{{"a", 1}}}}}),
              ok(true));
    ASSERT_EQ(answers.count(), 1);
    EXPECT_EQ(answers.at(0).toMap().value("a"), 1);
}

TEST_F(WebviewTest, OneAnswerSettlesEveryWaitingAsyncCall)
{
    const QJsonValue first =
        call("invokeGeneralMethodAsync", {QJsonObject{{"funcName", "echo"}, {"funcParam", "one"}}});
    const QJsonValue second =
        call("invokeGeneralMethodAsync", {QJsonObject{{"funcName", "echo"}, {"funcParam", "two"}}});
    const ScriptPage::Settled a = page.await(first);
    const ScriptPage::Settled b = page.await(second);
    EXPECT_TRUE(a.fulfilled);
    EXPECT_EQ(a.value, ok("one"));
    EXPECT_EQ(b.value, ok("one"));
    // Once settled, later answers settle nothing again.
    own->echo(QStringLiteral("three"));
    EXPECT_EQ(page.await(first).value, ok("one"));
}
