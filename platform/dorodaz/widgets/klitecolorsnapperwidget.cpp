#include "dorodaz/widgets/klitecolorsnapperwidget.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

KLiteColorSnapperWidget::KLiteColorSnapperWidget(QWidget* parent, const QRect& area, QWidget* companion)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_companion(companion)
{
    setObjectName(QStringLiteral("KLiteColorSnapperWidget"));
    setCursor(Qt::CrossCursor);
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect whole = screen ? screen->geometry() : QRect(0, 0, 1, 1);
    const QRect target = area.isEmpty() ? whole : area;
    if (screen)
        m_picture = screen->grabWindow(0, target.x(), target.y(), target.width(), target.height()).toImage();
    if (m_picture.isNull()) {
        m_picture = QImage(target.size(), QImage::Format_ARGB32);
        m_picture.fill(Qt::black);
    }
    setGeometry(target);
}

void KLiteColorSnapperWidget::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(rect(), m_picture);
}

void KLiteColorSnapperWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        reject();
        return;
    }
    const QPoint p = event->pos();
    if (m_picture.rect().contains(p))
        m_color = m_picture.pixelColor(p);
    accept();
}

void KLiteColorSnapperWidget::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape)
        reject();
}

QString KDrawHelper::colorToCssRgba(const QColor& color)
{
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(QString::number(color.red()), QString::number(color.green()), QString::number(color.blue()),
             QString::number(color.alphaF(), 'g', 3));
}
