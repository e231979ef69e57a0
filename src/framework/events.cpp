#include "framework/events.h"

namespace eventmembers {

namespace {
QString eventName(MemberCall& call) { return call.text(0); }
} // namespace

HRESULT add(IKJSExtentionApiEvent* center, MemberCall& call)
{
    if (!center)
        return E_FAIL;
    const QString name = eventName(call);
    return center->addEventListener(name, call.caller(), &call.arg(1), call.extra());
}

HRESULT remove(IKJSExtentionApiEvent* center, MemberCall& call)
{
    if (!center)
        return E_FAIL;
    const QString name = eventName(call);
    const KJSVariant callback = call.has(1) ? KJSVariant(call.arg(1)) : KJSVariant();
    return center->removeEventListener(name, call.caller(), &callback, call.extra());
}

HRESULT dispatch(IKJSExtentionApiEvent* center, MemberCall& call)
{
    if (!center)
        return E_FAIL;
    const QString name = eventName(call);
    const bool toCaller = !call.has(1) || call.arg(1).toBool();
    const CallerContext target = toCaller ? *call.caller() : CallerContext::allPages();
    KJSVariantList args;
    for (std::size_t i = 2; i < call.count(); ++i)
        args.push_back(call.arg(i));
    const HRESULT hr = center->dispatchEvent(name, &target, &args);
    if (hr == E_OUTOFMEMORY)
        return call.fail(ErrorCode::Failed, QStringLiteral("the event did not reach every listener: too much is "
                                                           "waiting to be delivered to a page"));
    if (hr == E_INVALIDARG)
        return call.fail(ErrorCode::Failed, QStringLiteral("the event is too large to be delivered"));
    return S_OK;
}

HRESULT allInfo(IKJSExtentionApiEvent* center, MemberCall& call)
{
    if (!center)
        return E_FAIL;
    return center->getAllEventInfo(call.result());
}

} // namespace eventmembers
