#pragma once
// The factory of web-widget classes: an extension library registers an item per class, and the
// host makes widgets of a class by its name.

#include "dorodaz/widgets/kjsapiwebwidget.h"

#include <QObject>

// One registered class; its object name is the class name.
class KJsApiWebWidgetFactoryItemBase : public QObject
{
    Q_OBJECT
public:
    explicit KJsApiWebWidgetFactoryItemBase(const QString& className);
    ~KJsApiWebWidgetFactoryItemBase() override;

    QString className() const { return objectName(); }
    virtual KJsApiWebWidget* createWidget(const QString& viewId, QWidget* parent) = 0;
};

template <class T> class KJsApiWebWidgetFactoryItem final : public KJsApiWebWidgetFactoryItemBase
{
public:
    using KJsApiWebWidgetFactoryItemBase::KJsApiWebWidgetFactoryItemBase;
    KJsApiWebWidget* createWidget(const QString& viewId, QWidget* parent) override { return T::make(viewId, parent); }
};

class KJsApiWebWidgetFactory
{
public:
    // The newest item of a name wins until it is withdrawn.
    static void registerWidget(KJsApiWebWidgetFactoryItemBase* item);
    static void unregisterWidget(KJsApiWebWidgetFactoryItemBase* item);
    static bool isClassRegistered(const QString& className);
    // A new widget of the class, or null for a class nobody registered, an empty view id or one
    // that a living widget has already.
    static KJsApiWebWidget* createWidget(const QString& className, const QString& viewId, QWidget* parent);
};
