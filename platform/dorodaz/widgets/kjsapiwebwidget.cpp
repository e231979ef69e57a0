#include "dorodaz/widgets/kjsapiwebwidget.h"

#include <QHash>
#include <QVBoxLayout>

namespace {

QHash<QString, KJsApiWebWidget*>& widgets()
{
    static QHash<QString, KJsApiWebWidget*> byViewId;
    return byViewId;
}

} // namespace

KJsApiWebWidget::KJsApiWebWidget(QWidget* parent) : QWidget(parent)
{
    static int serial = 0;
    m_viewId = QStringLiteral("webview-%1").arg(++serial);
    widgets().insert(m_viewId, this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

KJsApiWebWidget::~KJsApiWebWidget() { widgets().remove(m_viewId); }

void KJsApiWebWidget::setView(QWidget* view)
{
    if (view == m_view)
        return;
    delete m_view;
    m_view = view;
    if (view)
        layout()->addWidget(view);
}

KJsApiWebWidget* KJsApiWebWidget::find(const QString& viewId) { return widgets().value(viewId); }
