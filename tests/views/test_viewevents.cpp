#include "webviewfixture.h"

#include <QCoreApplication>
#include <QMimeData>

#include <QDragEnterEvent>

namespace {
QJsonArray none() { return {}; }
} // namespace

TEST_F(WebviewTest, AWindowEventCallsTheLastFunctionAddedOnce)
{
    const auto first = page.function();
    const auto second = page.function();
    EXPECT_EQ(call("addHideListener", {first}), ok());
    EXPECT_EQ(call("addHideListener", {second}), ok());
    EXPECT_EQ(call("addHideListener", {second}), ok());
    own->hide();
    EXPECT_TRUE(page.calls(first).empty());
    EXPECT_EQ(page.calls(second), std::vector<QJsonArray>{none()});

    EXPECT_EQ(call("removeHideListener"), ok());
    EXPECT_EQ(call("removeHideListener"), ok());
    own->show();
    own->hide();
    EXPECT_EQ(page.calls(second).size(), 1u);
    EXPECT_EQ(call("addShowListener", {"no function"}), failed(1, "wrong parameters."));
}

TEST_F(WebviewTest, ResizeAndActivationCarryTheirValues)
{
    own->resize(800, 600);
    const auto resized = page.function();
    EXPECT_EQ(call("addResizeListener", {resized}), ok());
    own->resize(1000, 700);
    ASSERT_EQ(page.calls(resized).size(), 1u);
    const QJsonObject sizes{{"oldWidth", 800}, {"oldHeight", 600}, {"newWidth", 1000}, {"newHeight", 700}};
    EXPECT_EQ(page.calls(resized).front(), QJsonArray{sizes});

    const auto activation = page.function();
    EXPECT_EQ(call("addWindowActivateStateListener", {activation}), ok());
    emit own->sigWindowActiveChanged(true);
    ASSERT_EQ(page.calls(activation).size(), 1u);
    EXPECT_EQ(page.calls(activation).front(), (QJsonArray{QJsonObject{{"isActive", true}}}));
}

TEST_F(WebviewTest, CloseAndDestroyAreHeardOnce)
{
    const auto closed = page.function();
    const auto destroyed = page.function();
    EXPECT_EQ(call("addCloseListener", {closed}), ok());
    EXPECT_EQ(call("addDestroyListener", {destroyed}), ok());
    own->close();
    EXPECT_EQ(page.calls(closed).size(), 1u);
    own.reset();
    EXPECT_EQ(page.calls(destroyed), std::vector<QJsonArray>{none()});
    // The window is gone: the function stays stored, but nothing can be removed through it.
    EXPECT_EQ(call("removeShowListener"), failed(3, "empty webshellwidget"));
}

TEST_F(WebviewTest, DroppedFilesArriveAsOneArrayOfPaths)
{
    const auto heard = page.function();
    EXPECT_EQ(call("addDragEnterListener", {heard}), ok());
    EXPECT_EQ(call("setDragEnterEnable", {true}), ok());
    auto* content = new QWidget;
    own->setView(content);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/tmp/a.txt"), QUrl::fromLocalFile("/tmp/b.doc")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(content, &enter);
    EXPECT_TRUE(enter.isAccepted());
    ASSERT_EQ(page.calls(heard).size(), 1u);
    const QJsonArray paths{"/tmp/a.txt", "/tmp/b.doc"};
    EXPECT_EQ(page.calls(heard).front(), QJsonArray{QJsonValue(paths)});

    // Without drop acceptance nothing is reported.
    EXPECT_EQ(call("setDragEnterEnable", {false}), ok());
    QDragEnterEvent again(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, {});
    QCoreApplication::sendEvent(content, &again);
    EXPECT_EQ(page.calls(heard).size(), 1u);
}

TEST_F(WebviewTest, WebviewEventsPassTheirValueAndNullAsNoArgument)
{
    const auto heard = page.function();
    EXPECT_EQ(call("addWebviewEventListener", {heard}), ok());
    own->notifyWebviewEvent(QVariantMap{{"type", "loadFinished"}});
    own->notifyWebviewEvent(QVariant());
    EXPECT_EQ(page.calls(heard), (std::vector<QJsonArray>{QJsonArray{QJsonObject{{"type", "loadFinished"}}}, none()}));
}

TEST_F(WebviewTest, WebviewObjectsOfOneViewShareTheirFunctions)
{
    const QJsonValue other = webviewOf("test-view");
    const auto first = page.function();
    const auto second = page.function();
    EXPECT_EQ(call("addShowListener", {first}), ok());
    EXPECT_EQ(callOn(other, "addShowListener", {second}), ok());
    own->hide();
    own->show();
    EXPECT_TRUE(page.calls(first).empty());
    EXPECT_EQ(page.calls(second).size(), 1u);
    EXPECT_EQ(call("removeShowListener"), ok());
    own->hide();
    own->show();
    EXPECT_EQ(page.calls(second).size(), 1u);
}

TEST_F(WebviewTest, AFunctionMayRemoveItselfOrDestroyItsWindowWhileItRuns)
{
    const auto selfRemoving = page.function([&](const QJsonArray&) { call("removeHideListener"); });
    EXPECT_EQ(call("addHideListener", {selfRemoving}), ok());
    own->hide();
    EXPECT_EQ(page.calls(selfRemoving).size(), 1u);
    own->show();
    own->hide();
    EXPECT_EQ(page.calls(selfRemoving).size(), 1u);

    QPointer<KJsApiWebWidget> watched = own.release();
    const auto destroying = page.function([&](const QJsonArray&) { call("destroy"); });
    EXPECT_EQ(call("addResizeListener", {destroying}), ok());
    watched->resize(123, 45);
    ASSERT_TRUE(ScriptPage::waitFor([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watched.isNull();
    }));
    EXPECT_EQ(page.calls(destroying).size(), 1u);
}

TEST_F(WebviewTest, ANewWindowUnderTheSameIdFindsTheStoredFunction)
{
    const auto heard = page.function();
    EXPECT_EQ(call("addShowListener", {heard}), ok());
    own = std::make_unique<KJsApiWebWidget>(QStringLiteral("test-view"));
    const QJsonValue fresh = page.call("WebviewMgr.getWebview").toObject().value("data");
    own->show();
    EXPECT_TRUE(page.calls(heard).empty()); // not connected to the new window yet
    EXPECT_EQ(callOn(fresh, "addShowListener", {heard}), ok());
    own->hide();
    own->show();
    EXPECT_EQ(page.calls(heard).size(), 1u);
}
