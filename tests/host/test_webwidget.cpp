#include "dorodaz/widgets/kjsapiwebwidget.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLayout>

TEST(JsApiWebWidget, ViewIdsFindTheirWidgets)
{
    auto first = std::make_unique<KJsApiWebWidget>();
    auto second = std::make_unique<KJsApiWebWidget>();
    EXPECT_TRUE(first->viewId().startsWith("webview-"));
    EXPECT_NE(first->viewId(), second->viewId());
    EXPECT_EQ(KJsApiWebWidget::find(first->viewId()), first.get());
    EXPECT_EQ(KJsApiWebWidget::find(second->viewId()), second.get());

    const QString gone = first->viewId();
    first.reset();
    EXPECT_EQ(KJsApiWebWidget::find(gone), nullptr);
    EXPECT_EQ(KJsApiWebWidget::find("webview-0"), nullptr);
}

TEST(JsApiWebWidget, HoldsOneViewInTheWindowThatCarriesIt)
{
    QWidget shell;
    auto* widget = new KJsApiWebWidget(&shell);
    EXPECT_EQ(widget->shellWidget(), &shell);

    QPointer<QLabel> old = new QLabel("old");
    widget->setView(old);
    EXPECT_EQ(widget->view(), old);
    EXPECT_EQ(old->parentWidget(), widget);
    EXPECT_EQ(widget->layout()->count(), 1);

    auto* view = new QLabel("new");
    widget->setView(view);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(widget->view(), view);
    EXPECT_EQ(widget->layout()->count(), 1);
}
