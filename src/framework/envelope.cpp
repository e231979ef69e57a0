#include "framework/envelope.h"

#include "dorodaz/widgets/klitestyle.h"
#include "framework/objectbase.h"
#include "framework/objectwarp.h"
#include "values/comptr.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"
#include "win32/window.h"

#include <QWidget>

HRESULT setJsErrorResult(KJSVariant* result, std::int32_t code, const QString& msg)
{
    auto envelope = makeJsonObject();
    envelope->setBool(QStringLiteral("success"), false);
    envelope->setInt(QStringLiteral("code"), code);
    if (!msg.isEmpty())
        envelope->setString(QStringLiteral("msg"), msg);
    result->clear();
    *result = KJSVariant::adoptUnknown(envelope.detach());
    return S_FALSE;
}

namespace {

// The success envelope around a value it takes over.
HRESULT succeedWith(KJSVariant* result, KJSVariant&& data, const QString& msg)
{
    if (data.vt() == VT_UNKNOWN && ComPtr<IJSPromise>::query(data.unknown(), IID_IJSPromise)) {
        *result = std::move(data);
        return S_OK;
    }
    KJSObjectWarp::wrap(data);
    auto envelope = makeJsonObject();
    envelope->setBool(QStringLiteral("success"), true);
    envelope->adoptValue(QStringLiteral("data"), std::move(data));
    if (!msg.isEmpty())
        envelope->setString(QStringLiteral("msg"), msg);
    *result = KJSVariant::adoptUnknown(envelope.detach());
    return S_OK;
}

} // namespace

HRESULT setJsSuccessResult(KJSVariant* result, const KJSVariant& data, const QString& msg)
{
    return succeedWith(result, KJSVariant(data), msg);
}

HRESULT setJsSuccessResult(KJSVariant* result, KJSVariant&& data, const QString& msg)
{
    return succeedWith(result, std::move(data), msg);
}

HRESULT setJsSuccessResultQVariant(KJSVariant* result, const QVariant& data, const QString& msg)
{
    return succeedWith(result, variantFromQVariant(data), msg);
}

HRESULT setJsSuccessResultObject(KJSVariant* result, IUnknown* data, const QString& msg)
{
    return setJsSuccessResult(result, KJSVariant::fromUnknown(data), msg);
}

HRESULT rejectWithPromise(const CallerContext* caller, KJSVariant* result, const QString& message)
{
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    IJSPromiseService* promises = core ? core->promiseService() : nullptr;
    if (!promises)
        return S_FALSE;
    promises->settleNow(
        IJSPromiseService::Reject, caller, [message](KJSVariant&, QString& error) { error = message; }, result);
    return S_FALSE;
}

std::int32_t dpiUnscaled(std::int32_t value)
{
    const double scale = KLiteStyle::dpi();
    return scale > 0 ? std::int32_t(value / scale) : value;
}

QWidget* widgetFromWindowHandle(HWND handle)
{
    for (HWND window = handle; window; window = GetParent(window)) {
        if (QWidget* widget = QWidget::find(WId(window)))
            return widget;
    }
    return nullptr;
}
