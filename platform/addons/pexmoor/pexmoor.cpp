// The try-new-features add-on. Each export pops up a small guide window, one of each kind at a
// time, which closes itself after a while.

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace {

constexpr int kShownMs = 8000;

void popup(QPointer<QLabel>& guide, const char* name, const QString& text)
{
    if (!guide) {
        guide = new QLabel; // a window of its own, deleted when it closes
        guide->setObjectName(QLatin1String(name));
        guide->setAttribute(Qt::WA_DeleteOnClose);
        guide->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        guide->setTextFormat(Qt::PlainText); // the source comes from a page
        guide->setMargin(16);
        QTimer::singleShot(kShownMs, guide, &QWidget::close);
        // A guide still open when the host quits goes with it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit,
                         [window = QPointer<QLabel>(guide)] { delete window.data(); });
    }
    guide->setText(text);
    guide->adjustSize();
    guide->show();
}

} // namespace

extern "C" Q_DECL_EXPORT void PopupAppMarketGuideWidget()
{
    static QPointer<QLabel> guide; // weak: the window owns itself
    popup(guide, "pexmoor.appMarketGuide", QStringLiteral("New: find more apps in the app market."));
}

extern "C" Q_DECL_EXPORT void PopupTasteNewEntryGuideWidget(const QString& source)
{
    static QPointer<QLabel> guide;
    popup(guide, "pexmoor.entryGuide", QStringLiteral("Try the new features here. (%1)").arg(source));
}
