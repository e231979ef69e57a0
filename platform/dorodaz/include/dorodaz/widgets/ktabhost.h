#pragma once
// The application's tab host: web widgets shown as tabs of a window.

#include "dorodaz/widgets/kjsapiwebwidget.h"

#include <QTabWidget>

class IKTabHost
{
public:
    // Puts the widget into a new tab; returns the tab's container, which owns the widget.
    virtual QWidget* addTab(KJsApiWebWidget* widget) = 0;
    // Makes the tab the current one and brings its window forward.
    virtual void activateTab(QWidget* container) = 0;
    // Shows the tab in the tab bar.
    virtual void showTab(QWidget* container) = 0;
    // Takes the tab out of the tab bar, keeping its container.
    virtual void hideTab(QWidget* container) = 0;

protected:
    ~IKTabHost() = default;
};

// A tab host on a tab widget. Closing a tab's container removes the tab; a tab's close button
// closes its web widget.
class KTabHostWidget final : public QTabWidget, public IKTabHost
{
    Q_OBJECT
public:
    explicit KTabHostWidget(QWidget* parent = nullptr);

    // A tab that is no web widget's, such as the first page's, which cannot be closed.
    void addFixedTab(QWidget* page, const QString& title);

    QWidget* addTab(KJsApiWebWidget* widget) override;
    void activateTab(QWidget* container) override;
    void showTab(QWidget* container) override;
    void hideTab(QWidget* container) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
