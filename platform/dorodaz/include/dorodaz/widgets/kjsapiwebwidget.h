#pragma once
// The widget that carries a page: it names the page's view for script objects, holds the
// browser view that the host puts into it, and does to its window what the page asks (drag
// areas, scroll bars, colours, dropped files). The host library knows no browser, so the view
// is any widget, made by the view provider that the host installs.

#include "win32/hooks.h"

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

#include <vector>

class KJsApiWebWidget;

// The host's browser: makes the view that shows a page in a web widget.
class IKJsApiWebViewProvider
{
public:
    // `url` as the page gave it; relative addresses are the provider's to resolve. Null when
    // it cannot make a view.
    virtual QWidget* createView(KJsApiWebWidget* widget, const QString& url) = 0;
    // Why the page that calls now may open no view (its views are at their bound); empty when it may.
    virtual QString refusal() { return {}; }

protected:
    ~IKJsApiWebViewProvider() = default;
};

class KJsApiWebWidget : public QWidget
{
    Q_OBJECT
public:
    // A view id unique in the process; the widget registers under it.
    KJsApiWebWidget(const QString& viewId, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    // The same with a fresh id, such as "webview-1".
    explicit KJsApiWebWidget(QWidget* parent = nullptr);
    ~KJsApiWebWidget() override;

    QString viewId() const { return m_viewId; }
    // The living widget with this view id, or null.
    static KJsApiWebWidget* find(const QString& viewId);

    // Reads the options: "url" (the page to show) and "autoHide" (default true); asks the view
    // provider for the view, puts the shadow frame in place and the loading page over the view,
    // then sets the window up with initNativeAttrs.
    virtual void create(const QVariantMap& options);
    // The window that carries this widget: the widget itself when it is a window.
    virtual QWidget* shellWidget() const;
    // Runs when the widget is closed.
    virtual void onClose() {}
    // Sets the window up once its options are known.
    virtual void initNativeAttrs() {}
    // What covers the view until its page is ready or loaded, and what covers it after a failed
    // load; null for nothing. The widget takes what they make.
    virtual QWidget* createLoadingPage();
    virtual QWidget* createFailedPage();
    // A frame that paints the window's shadow around its contents, which it keeps clear by its
    // contents margins; null for none. A frameless window of its own gets one.
    virtual QWidget* createRoundShadowWidget();
    // Whether the window's corners are rounded, the round fill colour showing in them: those of
    // a frameless window of its own are, unless it is maximised or full screen, when its shadow
    // frame goes too.
    virtual bool getEnableFillet() const;
    // Whether a popup may hide itself when it loses activation or hears a click elsewhere.
    bool getEnableAutoHide() const { return m_autoHide; }

    static void setViewProvider(IKJsApiWebViewProvider* provider);
    // The provider's refusal of a view for the page that calls now; empty without a provider.
    static QString viewRefusal();

    // Takes the view and fills the widget with it; a view set before is deleted.
    void setView(QWidget* view);
    QWidget* view() const { return m_view; }

    void beforeShow();
    void takeFocus();
    // A frameless resizeable window resizes from its edges.
    void setResizeable(bool resizeable) { m_resizeable = resizeable; }
    bool isResizeable() const { return m_resizeable; }

    // Pressing the mouse in a drag area (widget coordinates) moves the window, unless the point
    // lies in a black area too.
    void addDragArea(const QRect& area) { m_dragAreas.push_back(area); }
    void clearDragArea() { m_dragAreas.clear(); }
    void addBlackDragArea(const QRect& area) { m_blackAreas.push_back(area); }
    void clearBlackDragArea() { m_blackAreas.clear(); }
    bool isInDragArea(const QPoint& point) const;

    void setDisableScrollBar(bool disabled);
    void setDisableXScrollBar(bool disabled);
    void setDisableYScrollBar(bool disabled);
    bool isXScrollBarDisabled() const { return m_noXScroll; }
    bool isYScrollBarDisabled() const { return m_noYScroll; }

    // Whether dropped files are reported with sigDragEnter.
    void enableDragEnter(bool enabled);
    bool isDragEnterEnabled() const { return m_dragEnter; }

    void setRoundFillColor(const QColor& color);
    QColor roundFillColor() const { return m_roundFill; }
    // 0xAARRGGBB; the page's background takes it too.
    bool setWindowBackgroundColor(unsigned int rgb);
    QColor windowBackgroundColor() const { return m_background; }

    // The page is ready: the loading page goes.
    void pageReady();
    bool isPageReady() const { return m_ready; }
    // The host's view has loaded its page, or failed to: the loading page goes, and a failed
    // load puts the failed page over the view until a load succeeds.
    void pageLoaded(bool ok);

    QWidget* shadowFrame() const { return m_shadow; }
    QWidget* loadingPage() const { return m_loading; }
    QWidget* failedPage() const { return m_failed; }

    // The host's view tells its page's events to the listeners of the view.
    void notifyWebviewEvent(const QVariant& value) { emit sigWebviewEvent(value); }

    // For the general method calls: answers with the value it was given.
    Q_INVOKABLE void echo(const QVariant& value) { emit sigInvokeMethodFinished(value); }

    // Input of the whole program while a popup is shown: a click outside the window or Escape
    // hides it when auto-hide is on.
    Q_INVOKABLE void onHookeMouseMsg(int code, WPARAM message, LPARAM data);
    Q_INVOKABLE void onHookeKeyboardMsg(int code, WPARAM message, LPARAM data);

signals:
    void sigShown();
    void sigHidden();
    void sigClosed();
    void sigWindowActiveChanged(bool active);
    void sigResized(const QSize& oldSize, const QSize& newSize);
    void sigDragEnter(const QStringList& files);
    void sigWebviewEvent(const QVariant& value);
    void sigInvokeMethodFinished(const QVariant& value);
    // Scroll bars, background or readiness changed: the view applies them to its page.
    void sigViewStyleChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QObject* object);
    bool pressed(const QPoint& local, const QPoint& global);
    Qt::Edges edgesAt(const QPoint& local) const;
    void hideOnOutsideInput();
    void cover(QPointer<QWidget>& slot, QWidget* page);

    QString m_viewId;
    QPointer<QWidget> m_view;
    QPointer<QWidget> m_shadow;
    QPointer<QWidget> m_loading;
    QPointer<QWidget> m_failed;
    bool m_autoHide = true;
    bool m_resizeable = false;
    bool m_noXScroll = false;
    bool m_noYScroll = false;
    bool m_dragEnter = false;
    bool m_ready = false;
    bool m_prepared = false;
    QColor m_roundFill = Qt::white;
    QColor m_background = Qt::white;
    std::vector<QRect> m_dragAreas;
    std::vector<QRect> m_blackAreas;
    // A move the window system would not take on, followed by hand.
    bool m_moving = false;
    QPoint m_grab;
};

namespace dorodaz {
// The web widget with this view id, or null.
KJsApiWebWidget* GetWebWidget(const QString& viewId);
} // namespace dorodaz
