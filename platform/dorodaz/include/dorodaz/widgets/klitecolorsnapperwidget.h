#pragma once
// The host's screen colour snapper: shows the screen under a full-size window and takes the
// colour of the pixel the user clicks; Escape closes it without a colour.

#include <QColor>
#include <QDialog>
#include <QImage>
#include <QPointer>

class KLiteColorSnapperWidget : public QDialog
{
    Q_OBJECT
public:
    // `area` limits the snapper to a part of the screen (the whole primary screen when empty);
    // `companion` is a widget left out of the picture, may be null.
    KLiteColorSnapperWidget(QWidget* parent, const QRect& area, QWidget* companion);
    QColor getSnappedColor() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QImage m_picture;
    QColor m_color;
    QPointer<QWidget> m_companion;
};

class KDrawHelper
{
public:
    // "rgba(r, g, b, a)" with the alpha between 0 and 1.
    static QString colorToCssRgba(const QColor& color);
};
