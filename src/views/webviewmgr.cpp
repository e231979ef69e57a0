#include "views/webviewmgr.h"

#include "dorodaz/widgets/kjsapiwebwidgetfactory.h"
#include "dorodaz/widgets/klitestyle.h"
#include "values/conversions.h"
#include "views/webview.h"
#include "views/webwidgets.h"

#include <QCoreApplication>
#include <QMap>

void KJsApiWebviewMgr::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiWebviewMgr>(list)
        .method<&KJsApiWebviewMgr::create>(u"create", {param::object})
        .method<&KJsApiWebviewMgr::getWebview>(u"getWebview", {param::optional(param::text)});
}

QString webWidgetClassName(const QString& windowType)
{
    static const QMap<QString, QString> classes{
        {QStringLiteral("Dialog"), QStringLiteral("KJsApiDialogWebWidget")},
        {QStringLiteral("Popup"), QStringLiteral("KJsApiPopupWebWidget")},
        {QStringLiteral("Tab"), QStringLiteral("KJsApiTabWebWidget")},
    };
    return classes.value(windowType, windowType);
}

QWidget* findParentWidget(const QString& parentName)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return nullptr;
    const QByteArray property = "jsapiwebwidget_" + parentName.toLatin1();
    const QVariant published = app->property(property.constData());
    using ParentList = QList<QPointer<QWidget>>;
    if (!published.isValid() || !published.canConvert<ParentList>())
        return nullptr;
    ParentList parents = published.value<ParentList>();
    if (parents.isEmpty())
        return nullptr;
    QWidget* choice = nullptr;
    bool fixed = false;
    bool pruned = false;
    for (auto it = parents.begin(); it != parents.end();) {
        QWidget* widget = it->data();
        if (!widget) {
            it = parents.erase(it);
            pruned = true;
            continue;
        }
        if (!fixed && widget->isActiveWindow()) {
            choice = widget;
            fixed = true;
        } else if (!fixed && widget->underMouse()) {
            choice = widget;
        }
        ++it;
    }
    if (pruned)
        app->setProperty(property.constData(), QVariant::fromValue(parents));
    if (!choice && !parents.isEmpty())
        choice = parents.first();
    return choice;
}

QRect geometryFromAttrs(const QVariantMap& attrs)
{
    const QVariantMap geo = attrs.value(QStringLiteral("geo")).toMap();
    return {geo.value(QStringLiteral("x")).toInt(), geo.value(QStringLiteral("y")).toInt(),
            geo.value(QStringLiteral("width")).toInt(), geo.value(QStringLiteral("height")).toInt()};
}

KJsApiWebWidget* KJsApiWebviewMgr::createWebWidget(const QString& viewId, const QVariantMap& options, QString& error)
{
    // A page with its views at their bound opens none, of whatever kind.
    if (QString refusal = KJsApiWebWidget::viewRefusal(); !refusal.isEmpty()) {
        error = std::move(refusal);
        return nullptr;
    }
    const QString windowType = options.value(QStringLiteral("windowType"), QStringLiteral("Dialog")).toString();
    if (windowType == QLatin1String("Tab")) {
        // As the factory refuses for the other classes: a second view under an id in use could
        // not be told from the first, and the page's Webview would bind to the first.
        if (dorodaz::GetWebWidget(viewId)) {
            error = QStringLiteral("create web widget fail!");
            return nullptr;
        }
        auto* tab = new KJsApiTabWebWidget(viewId);
        tab->create(options);
        return tab;
    }
    const QString className = webWidgetClassName(windowType);
    if (!KJsApiWebWidgetFactory::isClassRegistered(className)) {
        error = QStringLiteral("Web Widget Class Not Registered!");
        return nullptr;
    }
    QWidget* parent = nullptr;
    if (options.value(QStringLiteral("hasParent")).toBool()) {
        parent = findParentWidget(options.value(QStringLiteral("parentName"), QStringLiteral("MainWindow")).toString());
        if (!parent) {
            error = QStringLiteral("Invalid Given Parent Widget");
            return nullptr;
        }
    }
    KJsApiWebWidget* widget = KJsApiWebWidgetFactory::createWidget(className, viewId, parent);
    if (!widget) {
        error = QStringLiteral("create web widget fail!");
        return nullptr;
    }
    widget->create(options);
    const QVariantMap attrs = options.value(QStringLiteral("attrs")).toMap();
    widget->setWindowModality(attrs.value(QStringLiteral("modal")).toBool() ? Qt::ApplicationModal : Qt::NonModal);
    widget->setResizeable(attrs.value(QStringLiteral("allowResize")).toBool());
    const QRect geometry = geometryFromAttrs(attrs);
    widget->resize(KLiteStyle::dpiScaledSize(geometry.size()));
    if (geometry.x() > 0 && geometry.y() > 0)
        widget->setGeometry(KLiteStyle::dpiScaledRect(geometry));
    widget->setVisible(attrs.value(QStringLiteral("isShow")).toBool());
    return widget;
}

namespace {

HRESULT answerWebview(MemberCall& call, const QString& viewId)
{
    const KJSVariant id = KJSVariant::fromString(viewId);
    KJSVariant webview;
    if (FAILED(KJsApiWebview::createInstance(&webview, &id)))
        return call.fail(ErrorCode::Failed, QStringLiteral("empty webview"));
    return call.succeed(webview);
}

} // namespace

HRESULT KJsApiWebviewMgr::create(MemberCall& call)
{
    const auto options = call.object(0);
    if (!options)
        return call.fail(ErrorCode::BadArgument, QStringLiteral("wrong parameters."));
    const QString viewId = options->getString(QStringLiteral("id"), QString());
    if (viewId.isEmpty())
        return call.fail(ErrorCode::BadArgument, QStringLiteral("empty view id"));
    QString error;
    KJsApiWebWidget* widget = createWebWidget(viewId, jsonObjectToVariantMap(options.get()), error);
    if (!widget || !error.isEmpty())
        return call.fail(ErrorCode::Failed, error);
    return answerWebview(call, viewId);
}

HRESULT KJsApiWebviewMgr::getWebview(MemberCall& call)
{
    QString viewId;
    if (call.has(0)) {
        viewId = call.text(0);
    } else {
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        IJSBrowser* page = core && call.caller() ? core->browser(call.caller()->browserId) : nullptr;
        if (!page)
            return call.fail(ErrorCode::Failed, QStringLiteral("empty pBrowser"));
        page->appId(&viewId);
    }
    if (viewId.isEmpty())
        return call.fail(ErrorCode::Failed, QStringLiteral("empty view id"));
    return answerWebview(call, viewId);
}
