#include "dorodaz/widgets/kjsapiwebwidget.h"

#include "dorodaz/widgets/klitestyle.h"

#include <QCloseEvent>
#include <QHash>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace {

QHash<QString, KJsApiWebWidget*>& widgets()
{
    static QHash<QString, KJsApiWebWidget*> byViewId;
    return byViewId;
}

IKJsApiWebViewProvider* g_provider = nullptr;

QString freshViewId()
{
    static int serial = 0;
    QString id;
    do
        id = QStringLiteral("webview-%1").arg(++serial);
    while (widgets().contains(id));
    return id;
}

constexpr int kEdge = 4;   // pixels of a frameless window's border that resize it
constexpr int kRadius = 6; // of a rounded window's corners
constexpr int kShadow = 8; // pixels of a shadow frame, unscaled

// The window's background in `area`, rounded when the window is, the round fill colour around it.
void paintBackground(QPainter& painter, const QRect& bounds, const QRect& area, const KJsApiWebWidget& window)
{
    painter.fillRect(bounds, window.roundFillColor());
    const int radius = window.getEnableFillet() ? kRadius : 0;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(window.windowBackgroundColor());
    painter.drawRoundedRect(area, radius, radius);
}

// A line of text on the window's background, over the view.
class KCoverPage final : public QWidget
{
public:
    KCoverPage(const KJsApiWebWidget* window, const QString& name, QString text)
        : m_window(window), m_text(std::move(text))
    {
        setObjectName(name);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintBackground(painter, rect(), rect(), *m_window);
        const bool dark = m_window->windowBackgroundColor().lightness() < 128;
        painter.setPen(dark ? Qt::lightGray : Qt::darkGray);
        painter.drawText(rect(), Qt::AlignCenter, m_text);
    }

private:
    const KJsApiWebWidget* m_window;
    const QString m_text;
};

// A shadow that darkens inwards across the ring between the window's edge and its contents.
class KRoundShadowFrame final : public QWidget
{
public:
    explicit KRoundShadowFrame(int width)
    {
        setObjectName(QStringLiteral("roundShadow"));
        setContentsMargins(width, width, width, width);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        const int width = contentsMargins().left();
        for (int step = 0; step < width; ++step) {
            const double inset = step + 0.5;
            painter.setPen(QColor(0, 0, 0, 4 + 56 * (step + 1) * (step + 1) / (width * width)));
            painter.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), kRadius + width - inset,
                                    kRadius + width - inset);
        }
    }
};

} // namespace

KJsApiWebWidget::KJsApiWebWidget(const QString& viewId, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_viewId(viewId)
{
    widgets().insert(m_viewId, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

KJsApiWebWidget::KJsApiWebWidget(QWidget* parent) : KJsApiWebWidget(freshViewId(), parent) {}

KJsApiWebWidget::~KJsApiWebWidget()
{
    // Only this widget's entry: a widget made later under the same id keeps its own.
    const auto it = widgets().find(m_viewId);
    if (it != widgets().end() && it.value() == this)
        widgets().erase(it);
}

KJsApiWebWidget* KJsApiWebWidget::find(const QString& viewId) { return widgets().value(viewId); }

KJsApiWebWidget* dorodaz::GetWebWidget(const QString& viewId) { return KJsApiWebWidget::find(viewId); }

void KJsApiWebWidget::setViewProvider(IKJsApiWebViewProvider* provider) { g_provider = provider; }

QString KJsApiWebWidget::viewRefusal() { return g_provider ? g_provider->refusal() : QString(); }

void KJsApiWebWidget::create(const QVariantMap& options)
{
    m_autoHide = options.value(QStringLiteral("autoHide"), true).toBool();
    if (g_provider)
        setView(g_provider->createView(this, options.value(QStringLiteral("url")).toString()));
    if (!m_shadow) {
        m_shadow = createRoundShadowWidget();
        if (m_shadow) {
            m_shadow->setParent(this);
            setContentsMargins(m_shadow->contentsMargins());
            m_shadow->setGeometry(rect());
            m_shadow->lower();
            m_shadow->show();
            watch(m_shadow); // its ring is the window's edge, which resizes the window
        }
    }
    if (m_view)
        cover(m_loading, createLoadingPage());
    initNativeAttrs();
}

QWidget* KJsApiWebWidget::createLoadingPage()
{
    return new KCoverPage(this, QStringLiteral("loadingPage"), tr("Loading\u2026"));
}

QWidget* KJsApiWebWidget::createFailedPage()
{
    return new KCoverPage(this, QStringLiteral("failedPage"), tr("The page could not be loaded."));
}

QWidget* KJsApiWebWidget::createRoundShadowWidget()
{
    return getEnableFillet() ? new KRoundShadowFrame(KLiteStyle::dpiScaled(kShadow)) : nullptr;
}

bool KJsApiWebWidget::getEnableFillet() const
{
    return isWindow() && windowFlags().testFlag(Qt::FramelessWindowHint) &&
           !(windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
}

// Puts `page` over the view in place of what `slot` held.
void KJsApiWebWidget::cover(QPointer<QWidget>& slot, QWidget* page)
{
    delete slot;
    slot = page;
    if (!page)
        return;
    page->setParent(this);
    page->setGeometry(contentsRect());
    page->raise();
    page->show();
    watch(page);
}

QWidget* KJsApiWebWidget::shellWidget() const { return window(); }

void KJsApiWebWidget::setView(QWidget* view)
{
    if (view == m_view)
        return;
    delete m_view;
    m_view = view;
    if (!view)
        return;
    layout()->addWidget(view);
    watch(view);
}

// The view covers the widget, so its mouse and drag events are heard on the way to it.
void KJsApiWebWidget::watch(QObject* object)
{
    object->installEventFilter(this);
    for (QObject* child : object->children())
        if (child->isWidgetType())
            watch(child);
}

void KJsApiWebWidget::beforeShow()
{
    if (!m_prepared) {
        m_prepared = true;
        initNativeAttrs();
    }
}

void KJsApiWebWidget::takeFocus()
{
    if (m_view)
        m_view->setFocus(Qt::OtherFocusReason);
    else
        setFocus(Qt::OtherFocusReason);
}

bool KJsApiWebWidget::isInDragArea(const QPoint& point) const
{
    const auto contains = [&point](const QRect& r) { return r.contains(point); };
    return std::any_of(m_dragAreas.begin(), m_dragAreas.end(), contains) &&
           std::none_of(m_blackAreas.begin(), m_blackAreas.end(), contains);
}

void KJsApiWebWidget::setDisableScrollBar(bool disabled)
{
    m_noXScroll = m_noYScroll = disabled;
    emit sigViewStyleChanged();
}

void KJsApiWebWidget::setDisableXScrollBar(bool disabled)
{
    m_noXScroll = disabled;
    emit sigViewStyleChanged();
}

void KJsApiWebWidget::setDisableYScrollBar(bool disabled)
{
    m_noYScroll = disabled;
    emit sigViewStyleChanged();
}

void KJsApiWebWidget::enableDragEnter(bool enabled)
{
    m_dragEnter = enabled;
    setAcceptDrops(enabled);
}

void KJsApiWebWidget::setRoundFillColor(const QColor& color)
{
    m_roundFill = color;
    update();
}

bool KJsApiWebWidget::setWindowBackgroundColor(unsigned int rgb)
{
    m_background = QColor::fromRgba(rgb);
    update();
    emit sigViewStyleChanged();
    return true;
}

void KJsApiWebWidget::pageReady()
{
    m_ready = true;
    cover(m_loading, nullptr);
    emit sigViewStyleChanged();
}

void KJsApiWebWidget::pageLoaded(bool ok)
{
    cover(m_loading, nullptr);
    if (ok)
        cover(m_failed, nullptr);
    else if (!m_failed)
        cover(m_failed, createFailedPage());
}

void KJsApiWebWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    emit sigShown();
}

void KJsApiWebWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    emit sigHidden();
}

void KJsApiWebWidget::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (!event->isAccepted())
        return;
    onClose();
    emit sigClosed();
}

void KJsApiWebWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_shadow)
        m_shadow->setGeometry(rect());
    for (QWidget* page : {m_loading.data(), m_failed.data()})
        if (page)
            page->setGeometry(contentsRect());
    emit sigResized(event->oldSize(), event->size());
}

void KJsApiWebWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        emit sigWindowActiveChanged(isActiveWindow());
    // A window that fills the screen has no corners to round and no room for a shadow.
    if (event->type() == QEvent::WindowStateChange && m_shadow) {
        const bool framed = getEnableFillet();
        m_shadow->setVisible(framed);
        setContentsMargins(framed ? m_shadow->contentsMargins() : QMargins());
    }
}

void KJsApiWebWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintBackground(painter, rect(), contentsRect(), *this);
}

void KJsApiWebWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_dragEnter || !event->mimeData()->hasUrls()) {
        QWidget::dragEnterEvent(event);
        return;
    }
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    if (!files.isEmpty())
        emit sigDragEnter(files);
}

void KJsApiWebWidget::dropEvent(QDropEvent* event)
{
    // The files were reported when they came in; the page itself does not take them.
    if (m_dragEnter)
        event->acceptProposedAction();
}

Qt::Edges KJsApiWebWidget::edgesAt(const QPoint& local) const
{
    Qt::Edges edges;
    if (local.x() < kEdge)
        edges |= Qt::LeftEdge;
    if (local.x() >= width() - kEdge)
        edges |= Qt::RightEdge;
    if (local.y() < kEdge)
        edges |= Qt::TopEdge;
    if (local.y() >= height() - kEdge)
        edges |= Qt::BottomEdge;
    return edges;
}

// A press that starts a move or a resize of the window; true when it did.
bool KJsApiWebWidget::pressed(const QPoint& local, const QPoint& global)
{
    QWidget* shell = shellWidget();
    if (!shell || !shell->isWindow())
        return false;
    QWindow* window = shell->windowHandle();
    const bool frameless = shell->windowFlags().testFlag(Qt::FramelessWindowHint);
    const Qt::Edges edges = edgesAt(local);
    if (frameless && m_resizeable && edges && window && window->startSystemResize(edges))
        return true;
    // Drag areas are the page's, which starts inside a shadow frame.
    if (!isInDragArea(local - contentsRect().topLeft()))
        return false;
    if (window && window->startSystemMove())
        return true;
    // Without a window manager that moves windows, follow the mouse.
    m_moving = true;
    m_grab = global - shell->pos();
    return true;
}

bool KJsApiWebWidget::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Resize:
        // The view's corners are cut to the window's.
        if (watched == m_view && getEnableFillet()) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(m_view->rect()), kRadius, kRadius);
            m_view->setMask(QRegion(shape.toFillPolygon().toPolygon()));
        } else if (watched == m_view) {
            m_view->clearMask();
        }
        break;
    case QEvent::ChildAdded:
        if (auto* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType())
            watch(child);
        break;
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && watched->isWidgetType())
            return pressed(mapFromGlobal(mouse->globalPos()), mouse->globalPos());
        break;
    }
    case QEvent::MouseMove:
        if (m_moving) {
            if (QWidget* shell = shellWidget())
                shell->move(static_cast<QMouseEvent*>(event)->globalPos() - m_grab);
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (std::exchange(m_moving, false))
            return true;
        break;
    case QEvent::DragEnter:
        if (m_dragEnter) {
            dragEnterEvent(static_cast<QDragEnterEvent*>(event));
            return true;
        }
        break;
    case QEvent::Drop:
        if (m_dragEnter) {
            dropEvent(static_cast<QDropEvent*>(event));
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void KJsApiWebWidget::hideOnOutsideInput()
{
    if (m_autoHide && isVisible())
        hide();
}

void KJsApiWebWidget::onHookeMouseMsg(int code, WPARAM message, LPARAM data)
{
    if (code != HC_ACTION || !data)
        return;
    if (message != WM_LBUTTONDOWN && message != WM_RBUTTONDOWN && message != WM_MBUTTONDOWN)
        return;
    const auto* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    if (!frameGeometry().contains(QPoint(info->pt.x, info->pt.y)))
        hideOnOutsideInput();
}

void KJsApiWebWidget::onHookeKeyboardMsg(int code, WPARAM message, LPARAM data)
{
    if (code != HC_ACTION || !data || message != WM_KEYDOWN)
        return;
    if (reinterpret_cast<const KBDLLHOOKSTRUCT*>(data)->vkCode == VK_ESCAPE)
        hideOnOutsideInput();
}
