#include "dorodaz/widgets/kjsapiwebwidgetfactory.h"

#include <QList>

namespace {

QList<KJsApiWebWidgetFactoryItemBase*>& items()
{
    static QList<KJsApiWebWidgetFactoryItemBase*> registered;
    return registered;
}

KJsApiWebWidgetFactoryItemBase* itemFor(const QString& className)
{
    for (auto it = items().crbegin(); it != items().crend(); ++it)
        if ((*it)->className() == className)
            return *it;
    return nullptr;
}

} // namespace

KJsApiWebWidgetFactoryItemBase::KJsApiWebWidgetFactoryItemBase(const QString& className) { setObjectName(className); }

KJsApiWebWidgetFactoryItemBase::~KJsApiWebWidgetFactoryItemBase() { KJsApiWebWidgetFactory::unregisterWidget(this); }

void KJsApiWebWidgetFactory::registerWidget(KJsApiWebWidgetFactoryItemBase* item)
{
    if (item && !items().contains(item))
        items().append(item);
}

void KJsApiWebWidgetFactory::unregisterWidget(KJsApiWebWidgetFactoryItemBase* item) { items().removeAll(item); }

bool KJsApiWebWidgetFactory::isClassRegistered(const QString& className) { return itemFor(className) != nullptr; }

KJsApiWebWidget* KJsApiWebWidgetFactory::createWidget(const QString& className, const QString& viewId, QWidget* parent)
{
    KJsApiWebWidgetFactoryItemBase* item = itemFor(className);
    if (!item || viewId.isEmpty() || KJsApiWebWidget::find(viewId))
        return nullptr;
    return item->createWidget(viewId, parent);
}
