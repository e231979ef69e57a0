#include "webviewfixture.h"

#include "dorodaz/application.h"
#include "dorodaz/widgets/klitestyle.h"
#include "views/webwidgets.h"

#include <QCoreApplication>

namespace {

// A view provider that records what it was asked for and gives plain widgets.
struct RecordingViews final : IKJsApiWebViewProvider
{
    QStringList urls;
    QWidget* createView(KJsApiWebWidget*, const QString& url) override
    {
        urls << url;
        return new QWidget;
    }
};

class WebviewMgrTest : public WebviewTest
{
protected:
    void TearDown() override
    {
        qDeleteAll(made());
        QCoreApplication::instance()->setProperty("jsapiwebwidget_MainWindow", QVariant());
        KLiteStyle::setDpi(1.0);
    }
    QJsonValue create(const QJsonObject& options) { return page.call("WebviewMgr.create", {options}); }
    static QList<KJsApiWebWidget*> made()
    {
        QList<KJsApiWebWidget*> widgets;
        for (const QString id : {"d1", "d2", "p1", "t1", "tab1", "tab2"})
            if (KJsApiWebWidget* w = KJsApiWebWidget::find(id))
                widgets << w;
        return widgets;
    }
    static void publish(const QList<QPointer<QWidget>>& parents)
    {
        QCoreApplication::instance()->setProperty("jsapiwebwidget_MainWindow", QVariant::fromValue(parents));
    }
};

} // namespace

TEST_F(WebviewMgrTest, CreateWithOnlyAnIdMakesAHiddenFramelessDialog)
{
    const QJsonObject answer = create({{"id", "d1"}}).toObject();
    ASSERT_EQ(answer.value("success"), true);
    KJsApiWebWidget* widget = KJsApiWebWidget::find("d1");
    ASSERT_NE(widget, nullptr);
    EXPECT_NE(dynamic_cast<KJsApiDialogWebWidget*>(widget), nullptr);
    EXPECT_EQ(widget->parentWidget(), nullptr);
    EXPECT_TRUE(widget->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_EQ(widget->windowModality(), Qt::NonModal);
    EXPECT_FALSE(widget->isResizeable());
    EXPECT_FALSE(widget->isVisible());
    EXPECT_EQ(page.callOn(answer.value("data"), "getID"), ok("d1"));
}

TEST_F(WebviewMgrTest, CreateRefusesWhatItCannotMake)
{
    EXPECT_EQ(page.call("WebviewMgr.create", {"no object"}), failed(1, "wrong parameters."));
    EXPECT_EQ(create({{"windowType", "Dialog"}}), failed(1, "empty view id"));
    EXPECT_EQ(create({{"id", "d1"}, {"windowType", "tab"}}), failed(3, "Web Widget Class Not Registered!"));
    EXPECT_EQ(create({{"id", "d1"}, {"windowType", "KJsApiTabWebWidget"}}),
              failed(3, "Web Widget Class Not Registered!"));
    EXPECT_EQ(create({{"id", "d1"}, {"hasParent", true}}), failed(3, "Invalid Given Parent Widget"));
    EXPECT_EQ(KJsApiWebWidget::find("d1"), nullptr);
}

TEST_F(WebviewMgrTest, AnIdInUseMakesNoSecondWidgetOfAnyType)
{
    ASSERT_EQ(create({{"id", "d1"}}).toObject().value("success"), true);
    KJsApiWebWidget* first = KJsApiWebWidget::find("d1");
    for (const char* type : {"Dialog", "Popup", "Tab", "TestWebWidget"})
        EXPECT_EQ(create({{"id", "d1"}, {"windowType", type}}), failed(3, "create web widget fail!")) << type;
    EXPECT_EQ(create({{"id", "test-view"}}), failed(3, "create web widget fail!"));
    EXPECT_EQ(KJsApiWebWidget::find("d1"), first);
}

TEST_F(WebviewMgrTest, WindowTypesPassThroughAsClassNames)
{
    ASSERT_EQ(create({{"id", "t1"}, {"windowType", "TestWebWidget"}}).toObject().value("success"), true);
    EXPECT_NE(dynamic_cast<TestWebWidget*>(KJsApiWebWidget::find("t1")), nullptr);
    ASSERT_EQ(create({{"id", "p1"}, {"windowType", "Popup"}}).toObject().value("success"), true);
    KJsApiWebWidget* popup = KJsApiWebWidget::find("p1");
    EXPECT_NE(dynamic_cast<KJsApiPopupWebWidget*>(popup), nullptr);
    EXPECT_EQ(popup->windowFlags() & (Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
              Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
}

TEST_F(WebviewMgrTest, AttrsApplyModalityResizingGeometryAndVisibility)
{
    KLiteStyle::setDpi(1.5);
    const QJsonObject attrs{{"modal", true},
                            {"allowResize", true},
                            {"isShow", true},
                            {"geo", QJsonObject{{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}}};
    ASSERT_EQ(create({{"id", "d1"}, {"attrs", attrs}}).toObject().value("success"), true);
    KJsApiWebWidget* widget = KJsApiWebWidget::find("d1");
    EXPECT_EQ(widget->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(widget->isResizeable());
    EXPECT_TRUE(widget->isVisible());
    EXPECT_EQ(widget->geometry(), QRect(15, 30, 450, 300));

    // A position that is not strictly positive on both axes is not applied.
    const QJsonObject unplaced{{"geo", QJsonObject{{"x", 0}, {"y", 100}, {"width", 300}, {"height", 200}}}};
    ASSERT_EQ(create({{"id", "d2"}, {"attrs", unplaced}}).toObject().value("success"), true);
    KJsApiWebWidget* other = KJsApiWebWidget::find("d2");
    EXPECT_EQ(other->size(), QSize(450, 300));
    EXPECT_NE(other->pos(), QPoint(0, 150));
}

TEST_F(WebviewMgrTest, TheViewShowsTheUrlTheOptionsName)
{
    RecordingViews views;
    KJsApiWebWidget::setViewProvider(&views);
    ASSERT_EQ(create({{"id", "d1"}, {"url", "second.html"}}).toObject().value("success"), true);
    KJsApiWebWidget::setViewProvider(nullptr);
    EXPECT_EQ(views.urls, QStringList{"second.html"});
    EXPECT_NE(KJsApiWebWidget::find("d1")->view(), nullptr);
}

TEST_F(WebviewMgrTest, TheParentIsTheActiveOrLastHoveredPublishedWindow)
{
    auto gone = std::make_unique<QWidget>();
    QWidget first;
    QWidget second;
    QWidget third;
    QWidget fourth;
    QPointer<QWidget> dead = gone.get();
    publish({dead, &first});
    gone.reset();
    ASSERT_EQ(create({{"id", "d1"}, {"hasParent", true}}).toObject().value("success"), true);
    EXPECT_EQ(KJsApiWebWidget::find("d1")->parentWidget(), &first);
    const auto pruned =
        QCoreApplication::instance()->property("jsapiwebwidget_MainWindow").value<QList<QPointer<QWidget>>>();
    EXPECT_EQ(pruned, (QList<QPointer<QWidget>>{&first}));

    publish({&first, &second, &third, &fourth});
    second.setAttribute(Qt::WA_UnderMouse);
    fourth.setAttribute(Qt::WA_UnderMouse);
    ASSERT_EQ(create({{"id", "d2"}, {"hasParent", true}, {"parentName", "MainWindow"}}).toObject().value("success"),
              true);
    EXPECT_EQ(KJsApiWebWidget::find("d2")->parentWidget(), &fourth);
}

TEST_F(WebviewMgrTest, ATabIgnoresParentAndGeometry)
{
    QWidget parent;
    publish({&parent});
    const QJsonObject attrs{{"geo", QJsonObject{{"x", 10}, {"y", 20}, {"width", 300}, {"height", 200}}}};
    ASSERT_EQ(create({{"id", "tab1"}, {"windowType", "Tab"}, {"hasParent", true}, {"attrs", attrs}})
                  .toObject()
                  .value("success"),
              true);
    KJsApiWebWidget* tab = KJsApiWebWidget::find("tab1");
    EXPECT_NE(dynamic_cast<KJsApiTabWebWidget*>(tab), nullptr);
    EXPECT_EQ(tab->parentWidget(), nullptr); // no tab host here
    EXPECT_NE(tab->size(), QSize(300, 200));
}

TEST_F(WebviewMgrTest, GetWebviewFindsAViewByIdOrTheCallersOwn)
{
    EXPECT_EQ(page.call("WebviewMgr.getWebview", {""}), failed(3, "empty view id"));
    EXPECT_EQ(page.callOn(page.call("WebviewMgr.getWebview").toObject().value("data"), "getID"), ok("test-view"));
    ASSERT_EQ(create({{"id", "d1"}}).toObject().value("success"), true);
    EXPECT_EQ(page.callOn(webviewOf("d1"), "getID"), ok("d1"));
    // An id that names no widget still gives an object, which finds nothing.
    EXPECT_EQ(page.callOn(webviewOf("nothing"), "getID"), failed(3, "empty webwidget"));
}
