#include "account/payment.h"

#include "dorodaz/application.h"
#include "dorodaz/cloud/cloudsvrproxy.h"

#include <QWidget>

void KJsApiPayment::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiPayment>(list).method<&KJsApiPayment::open>(u"open", {param::object}, MemberFlags{0x240});
}

QString paymentQuery(IJSONValue* options)
{
    QString query;
    std::vector<QString> keys;
    if (options)
        options->keys(keys);
    for (const QString& key : keys) {
        if (key == QLatin1String("useBrowserParent"))
            continue;
        const QString value = options->getString(key, QString());
        if (key == QLatin1String("csource")) {
            if (!query.isEmpty())
                query.prepend(QLatin1Char('&'));
            query.prepend(value);
            continue;
        }
        if (!query.isEmpty())
            query += QLatin1Char('&');
        query += key + QLatin1Char('=') + value;
    }
    return query;
}

HRESULT KJsApiPayment::open(MemberCall& call)
{
    const auto options = call.object(0);
    const QString query = paymentQuery(options.get());
    KCloudSvrProxy* proxy = KCoreApplication::cloudSvrProxy();
    if (!proxy)
        return call.fail(ErrorCode::Failed, QString());
    const bool useBrowserParent = options && options->getBool(QStringLiteral("useBrowserParent"), false);
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSBrowser* browser = core ? core->browser(call.caller()->browserId) : nullptr;
    QWidget* parent = nullptr;
    if (useBrowserParent && browser)
        parent = widgetFromWindowHandle(browser->windowHandle());
    else if (KCoreApplication* app = KCoreApplication::instance())
        parent = app->mainWindow();
    proxy->openPayPage(query, QString(), true, parent);
    return call.succeed();
}
