#pragma once
// ZuvEvazedazo.WebviewMgr: opens web-view windows and hands out Webview objects for them and
// for views that exist already.

#include "framework/jsobject.h"

#include <QRect>
#include <QVariantMap>

class KJsApiWebWidget;

class KJsApiWebviewMgr : public KJCExtendJsObj<KJsApiWebviewMgr>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.WebviewMgr";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT create(MemberCall& call);
    HRESULT getWebview(MemberCall& call);

    // Makes and prepares the widget; null with `error` filled when it cannot.
    static KJsApiWebWidget* createWebWidget(const QString& viewId, const QVariantMap& options, QString& error);
};

// The class of a window type; a type that is no key passes through as a class name.
QString webWidgetClassName(const QString& windowType);
// The live window the host published under this name that is active, else the last under the
// mouse, else the first; the published list loses its dead entries.
QWidget* findParentWidget(const QString& parentName);
QRect geometryFromAttrs(const QVariantMap& attrs);
