#pragma once
// A page with its own view: a web widget under the page's view id, shown as a window, and the
// page's Webview object.

#include "scriptpage.h"

#include "dorodaz/widgets/kjsapiwebwidget.h"

#include <gtest/gtest.h>

#include <memory>

class WebviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        own = std::make_unique<KJsApiWebWidget>(QStringLiteral("test-view"));
        own->resize(400, 300);
        own->show();
        webview = page.call("WebviewMgr.getWebview").toObject().value("data");
        ASSERT_TRUE(webview.isObject());
    }

    QJsonValue call(const QString& member, const QJsonArray& args = {}) { return page.callOn(webview, member, args); }
    QJsonValue callOn(const QJsonValue& object, const QString& member, const QJsonArray& args = {})
    {
        return page.callOn(object, member, args);
    }
    // A Webview object bound to a view id.
    QJsonValue webviewOf(const QString& viewId)
    {
        return page.call("WebviewMgr.getWebview", {viewId}).toObject().value("data");
    }

    ScriptPage page;
    std::unique_ptr<KJsApiWebWidget> own;
    QJsonValue webview;
};
