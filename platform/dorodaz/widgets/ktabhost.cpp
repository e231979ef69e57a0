#include "dorodaz/widgets/ktabhost.h"

#include <QEvent>
#include <QTabBar>
#include <QVBoxLayout>

KTabHostWidget::KTabHostWidget(QWidget* parent) : QTabWidget(parent)
{
    setDocumentMode(true);
    setTabBarAutoHide(true);
    setTabsClosable(true);
    connect(this, &QTabWidget::tabCloseRequested, this, [this](int index) {
        // The tab's web widget closes, and closes its container with it.
        if (auto* web = widget(index)->findChild<KJsApiWebWidget*>())
            web->close();
        else if (QWidget* container = widget(index); container->property("dzTabContainer").toBool())
            container->close();
    });
}

void KTabHostWidget::addFixedTab(QWidget* page, const QString& title)
{
    const int index = QTabWidget::addTab(page, title);
    tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);
    connect(page, &QWidget::windowTitleChanged, this, [this, page](const QString& text) {
        if (const int i = indexOf(page); i >= 0)
            setTabText(i, text);
    });
}

QWidget* KTabHostWidget::addTab(KJsApiWebWidget* widget)
{
    auto* container = new QWidget;
    container->setProperty("dzTabContainer", true);
    container->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(widget);
    container->installEventFilter(this);
    QTabWidget::addTab(container, widget->windowTitle());
    connect(widget, &QWidget::windowTitleChanged, this, [this, container](const QString& text) {
        if (const int i = indexOf(container); i >= 0)
            setTabText(i, text);
    });
    return container;
}

void KTabHostWidget::activateTab(QWidget* container)
{
    if (indexOf(container) < 0)
        return;
    setCurrentWidget(container);
    window()->raise();
    window()->activateWindow();
}

void KTabHostWidget::showTab(QWidget* container)
{
    if (!container || indexOf(container) >= 0 || !container->property("dzTabContainer").toBool())
        return;
    const auto* web = container->findChild<KJsApiWebWidget*>();
    QTabWidget::addTab(container, web ? web->windowTitle() : QString());
}

void KTabHostWidget::hideTab(QWidget* container)
{
    // The container stays where it is, hidden, until the tab shows again.
    if (const int i = indexOf(container); i >= 0)
        removeTab(i);
}

bool KTabHostWidget::eventFilter(QObject* watched, QEvent* event)
{
    // A closed container leaves the tab bar at once; it deletes itself later.
    if (event->type() == QEvent::Close)
        if (const int i = indexOf(static_cast<QWidget*>(watched)); i >= 0)
            removeTab(i);
    return QTabWidget::eventFilter(watched, event);
}
