#pragma once
// The widget that carries a page: it names the page's view for script objects, and holds the
// browser view that the host puts into it. The host library knows no browser, so the view is
// any widget.

#include <QPointer>
#include <QString>
#include <QWidget>

class KJsApiWebWidget : public QWidget
{
    Q_OBJECT
public:
    explicit KJsApiWebWidget(QWidget* parent = nullptr);
    ~KJsApiWebWidget() override;

    // Unique in the process, such as "webview-1".
    QString viewId() const { return m_viewId; }
    // The top-level window that carries this widget.
    QWidget* shellWidget() const { return window(); }

    // Takes the view and fills the widget with it; a view set before is deleted.
    void setView(QWidget* view);
    QWidget* view() const { return m_view; }

    // The living widget with this view id, or null.
    static KJsApiWebWidget* find(const QString& viewId);

private:
    QString m_viewId;
    QPointer<QWidget> m_view;
};
