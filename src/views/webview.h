#pragma once
// ZuvEvazedazo.Webview: one web view of the host and the window that carries it. The object
// finds its web widget by view id once, when it is bound, and never binds again.

#include "dorodaz/widgets/kjsapiwebwidget.h"
#include "framework/jsobject.h"
#include "views/vieweventhandle.h"

#include <QPointer>

class KJsApiWebview : public KJCExtendJsObj<KJsApiWebview>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Webview";
    static constexpr CreationMode creationMode = CreationMode::Child;
    void registerMethods(const CallerContext*, MemberList& list);
    void initialize() override;

    // The relay of a view id, made on first use; it outlives every Webview object.
    static QPointer<KJsApiViewEventHandle> viewEventHandle(const QString& viewId);

    // The sixteen listener members: an add and a remove for each kind.
    template <ViewEventKind Kind, bool Add> HRESULT listener(MemberCall& call);

    HRESULT destroy(MemberCall& call);
    HRESULT show(MemberCall& call);
    HRESULT takeFocus(MemberCall& call);
    HRESULT setMode(MemberCall& call);
    HRESULT setWindowTitle(MemberCall& call);
    HRESULT setWindowBackgroundColor(MemberCall& call);
    HRESULT setEnableStayOnTop(MemberCall& call);
    HRESULT getSize(MemberCall& call);
    HRESULT getScreenNumber(MemberCall& call);
    HRESULT setWindowFlags(MemberCall& call);
    HRESULT setWindowFlag(MemberCall& call);
    HRESULT setAttribute(MemberCall& call);
    HRESULT setRoundFillColor(MemberCall& call);
    HRESULT getGeometry(MemberCall& call);
    HRESULT setGeometry(MemberCall& call);
    HRESULT setSize(MemberCall& call);
    HRESULT getID(MemberCall& call);
    HRESULT invokeGeneralMethod(MemberCall& call);
    HRESULT invokeGeneralMethodAsync(MemberCall& call);

    // Families that differ only in the Qt call they make.
    template <void (QWidget::*Act)()> HRESULT shellAction(MemberCall& call);
    template <bool (QWidget::*Test)() const> HRESULT shellState(MemberCall& call);
    template <void (QWidget::*Set)(int)> HRESULT shellLimit(MemberCall& call);
    template <void (QWidget::*Set)(const QSize&), const char* WidthKey, const char* HeightKey>
    HRESULT shellSizeLimit(MemberCall& call);
    template <void (KJsApiWebWidget::*Set)(bool)> HRESULT widgetFlag(MemberCall& call);
    template <void (KJsApiWebWidget::*Act)()> HRESULT widgetAction(MemberCall& call);
    template <void (KJsApiWebWidget::*Add)(const QRect&)> HRESULT widgetArea(MemberCall& call);

private:
    HRESULT noShell(MemberCall& call);
    HRESULT noWidget(MemberCall& call);

    QString m_viewId;
    QPointer<KJsApiWebWidget> m_widget;
    QPointer<QWidget> m_shell;
};
