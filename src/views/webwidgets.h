#pragma once
// The library's web-widget window classes: a frameless dialog, a frameless stay-on-top popup
// that hides when it loses activation and hears the input of the whole program while it is
// shown, a tab of the application's tab host, and a plain widget. All but the tab are
// registered with the host's factory while the library is loaded.

#include "dorodaz/widgets/kjsapiwebwidget.h"

class KJsApiDialogWebWidget final : public KJsApiWebWidget
{
public:
    using KJsApiWebWidget::KJsApiWebWidget;
    static KJsApiWebWidget* make(const QString& viewId, QWidget* parent);

    // Rounded as any frameless window of its own.
    bool getEnableFillet() const override;
};

class KJsApiPopupWebWidget final : public KJsApiWebWidget
{
public:
    using KJsApiWebWidget::KJsApiWebWidget;
    static KJsApiWebWidget* make(const QString& viewId, QWidget* parent);
    ~KJsApiPopupWebWidget() override;

    // The hook registries; a popup is in both from its showing to its hiding.
    static void installMouseHook(KJsApiPopupWebWidget* popup);
    static void installKeyboardHook(KJsApiPopupWebWidget* popup);
    static void uninstallMouseHook(KJsApiPopupWebWidget* popup);
    static void uninstallKeyboardHook(KJsApiPopupWebWidget* popup);
    static int hookedPopupCount(int hookKind);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void initNativeAttrs() override;

private:
    bool m_autoHide = true;
};

class KJsApiTabWebWidget final : public KJsApiWebWidget
{
public:
    explicit KJsApiTabWebWidget(const QString& viewId) : KJsApiWebWidget(viewId) {}

    void setVisible(bool visible) override;
    void create(const QVariantMap& options) override;
    void onClose() override;
    // The tab host frames its tabs.
    QWidget* createRoundShadowWidget() override { return nullptr; }

    QWidget* container() const { return m_container; }

private:
    QPointer<QWidget> m_container;
};

class TestWebWidget final : public KJsApiWebWidget
{
public:
    using KJsApiWebWidget::KJsApiWebWidget;
    static KJsApiWebWidget* make(const QString& viewId, QWidget* parent);
};
