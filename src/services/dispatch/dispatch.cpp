#include "services/dispatch/dispatch.h"

#include "qmr/comfilter.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"
#include "win32/text.h"

#include <vector>

namespace {

const QString kMissing = QStringLiteral("missing required parameters.");

// Arguments for IDispatch::Invoke, cleared on every road.
class ArgList
{
public:
    explicit ArgList(std::size_t n) : m_values(n)
    {
        for (VARIANT& v : m_values)
            VariantInit(&v);
    }
    ~ArgList()
    {
        for (VARIANT& v : m_values)
            VariantClear(&v);
    }
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    VARIANT& operator[](std::size_t i) { return m_values[i]; }
    VARIANT* data() { return m_values.empty() ? nullptr : m_values.data(); }
    UINT size() const { return UINT(m_values.size()); }

private:
    std::vector<VARIANT> m_values;
};

// A page's value as the server gets it: booleans as VT_I4 -1 or 0, everything else copied.
// False for a value that cannot be copied (the host's own types).
bool toServerValue(IJSONValue* options, const char* key, VARIANT& out)
{
    KJSVariant value;
    options->getValue(QString::fromLatin1(key), value);
    VARIANT& v = value.variant();
    if (v.vt == (VT_BOOL | VT_BYREF) && v.pboolVal)
        value.changeType(VT_BOOL);
    if (v.vt == VT_BOOL) {
        out.vt = VT_I4;
        out.lVal = v.boolVal ? -1 : 0;
        return true;
    }
    if (hostvt::isHostType(v.vt))
        return false;
    return SUCCEEDED(VariantCopy(&out, &v));
}

} // namespace

struct KJsApiDispatch::Target
{
    ComPtr<IJSONValue> options;
    QString name;
};

void KJsApiDispatchManager::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiDispatchManager>(list).method<&KJsApiDispatchManager::create>(u"create", {param::text},
                                                                                        kDefaultFlags, VT_UNKNOWN);
}

HRESULT KJsApiDispatchManager::create(MemberCall& call)
{
    const QString progId = call.text(0);
    if (progId.isEmpty())
        return call.fail(ErrorCode::BadArgument, kMissing);
    CLSID clsid{};
    if (holdsNul(progId) || FAILED(CLSIDFromProgID(reinterpret_cast<LPCOLESTR>(progId.utf16()), &clsid)))
        return call.fail(ErrorCode::Failed, QStringLiteral("CLSIDFromProgID failed."));
    if (qmr::_ClsidInFilterList(clsid, true))
        return call.fail(ErrorCode::Failed, QStringLiteral("Clsid is in filter list."));
    void* made = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, &made)) || !made)
        return call.fail(ErrorCode::Failed, QStringLiteral("CoCreateInstance failed."));
    // The Dispatch keeps its own reference: the server goes with the last Dispatch.
    const auto server = ComPtr<IDispatch>::adopt(static_cast<IDispatch*>(made));
    KJSVariant object;
    KJsApiDispatch::wrap(server.get(), &object);
    return call.succeed(object);
}

KJsApiDispatch::~KJsApiDispatch()
{
    if (m_dispatch)
        m_dispatch->Release();
}

void KJsApiDispatch::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiDispatch>(list)
        .method<&KJsApiDispatch::putPropertyByName>(u"putPropertyByName", {param::object})
        .method<&KJsApiDispatch::getPropertyByName>(u"getPropertyByName", {param::object})
        .method<&KJsApiDispatch::getPropertyByNameWithParam>(u"getPropertyByNameWithParam", {param::object})
        .method<&KJsApiDispatch::invoke0>(u"invoke0", {param::object})
        .method<&KJsApiDispatch::invoke1>(u"invoke1", {param::object})
        .method<&KJsApiDispatch::invoke2>(u"invoke2", {param::object});
}

void KJsApiDispatch::initialize()
{
    auto* object = static_cast<IDispatch*>(const_cast<void*>(creationArg()));
    if (object == m_dispatch)
        return;
    if (object)
        object->AddRef();
    if (m_dispatch)
        m_dispatch->Release();
    m_dispatch = object;
}

void KJsApiDispatch::wrap(IDispatch* object, KJSVariant* out)
{
    bindNewObject(new KJsApiDispatch, CreationMode::Child, out, object);
}

HRESULT KJsApiDispatch::open(MemberCall& call, const char* nameKey, Target& target)
{
    if (!m_dispatch)
        return call.fail(ErrorCode::Failed, QStringLiteral("Dispatch is invalid."));
    target.options = call.object(0);
    if (!target.options)
        return call.fail(ErrorCode::BadArgument, kMissing);
    KJSVariant name;
    target.options->getValue(QString::fromLatin1(nameKey), name);
    if (name.isNullOrEmpty())
        return call.fail(ErrorCode::BadArgument, kMissing);
    target.name = win32::bstrToQString(const_cast<BSTR>(name.toBstr()));
    return S_OK;
}

namespace {

HRESULT invokeByName(IDispatch* object, const QString& name, WORD flags, DISPPARAMS& params, VARIANT* result)
{
    DISPID id = DISPID_UNKNOWN;
    if (holdsNul(name))
        return DISP_E_UNKNOWNNAME;
    auto* text = const_cast<LPOLESTR>(reinterpret_cast<LPCOLESTR>(name.utf16()));
    if (FAILED(object->GetIDsOfNames(IID_NULL, &text, 1, LOCALE_USER_DEFAULT, &id)))
        return DISP_E_UNKNOWNNAME;
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, nullptr, nullptr);
}

// A result the page gets: an automation object as a new Dispatch (an unusable one for a null
// object), anything else under `key`.
HRESULT answerResult(MemberCall& call, VARIANT& result, const char* key)
{
    if (result.vt == VT_DISPATCH) {
        KJSVariant object;
        KJsApiDispatch::wrap(result.pdispVal, &object);
        return call.succeed(object);
    }
    ComPtr<KJSONValue> answer = makeJsonObject();
    answer->setVariant(QString::fromLatin1(key), result);
    return call.succeedObject(answer.get());
}

} // namespace

HRESULT KJsApiDispatch::getPropertyByName(MemberCall& call)
{
    Target target;
    if (const HRESULT hr = open(call, "PropertyName", target); hr != S_OK)
        return hr;
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    ArgList result(1);
    if (FAILED(invokeByName(m_dispatch, target.name, DISPATCH_PROPERTYGET, none, &result[0])))
        return call.fail(ErrorCode::Failed, QStringLiteral("getPropertyByName failed."));
    return answerResult(call, result[0], "Property");
}

HRESULT KJsApiDispatch::getPropertyByNameWithParam(MemberCall& call)
{
    Target target;
    if (const HRESULT hr = open(call, "PropertyName", target); hr != S_OK)
        return hr;
    const QString wrong = QStringLiteral("wrong parameters.");
    const QString failure = QStringLiteral("getPropertyByNameWithParam failed.");
    if (!target.options->contains(QStringLiteral("pargs_data")))
        return call.fail(ErrorCode::BadArgument, wrong);
    const std::int32_t n = std::max(0, target.options->getInt(QStringLiteral("cpargs"), 0));
    if (n > kMaxPositionalArgs)
        return call.fail(ErrorCode::BadArgument, wrong);
    ArgList args{std::size_t(n)};
    if (n > 0) {
        KJSVariant data;
        target.options->getValue(QStringLiteral("pargs_data"), data);
        const auto positional = ComPtr<IJSONValue>::query(variantToObject(data), IID_IJSONValue);
        if (!positional)
            return call.fail(ErrorCode::BadArgument, wrong);
        for (std::int32_t i = 1; i <= n; ++i) {
            const QByteArray key = QStringLiteral("positional%1").arg(i).toLatin1();
            if (!toServerValue(positional.get(), key.constData(), args[std::size_t(n - i)]))
                return call.fail(ErrorCode::BadArgument, failure);
        }
    }
    DISPPARAMS params{args.data(), nullptr, args.size(), 0};
    ArgList result(1);
    if (FAILED(invokeByName(m_dispatch, target.name, DISPATCH_PROPERTYGET, params, &result[0])))
        return call.fail(ErrorCode::BadArgument, failure);
    return answerResult(call, result[0], "Property");
}

HRESULT KJsApiDispatch::putPropertyByName(MemberCall& call)
{
    Target target;
    if (const HRESULT hr = open(call, "PropertyName", target); hr != S_OK)
        return hr;
    const QString failure = QStringLiteral("PutPropertyByName failed.");
    ArgList value(1);
    if (!toServerValue(target.options.get(), "Property", value[0]))
        return call.fail(ErrorCode::Failed, failure);
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{value.data(), &named, 1, 1};
    const VARTYPE vt = value[0].vt;
    const bool byReference =
        (vt & VT_TYPEMASK) == VT_DISPATCH || (vt & VT_TYPEMASK) == VT_UNKNOWN || (vt & (VT_ARRAY | VT_BYREF));
    if (byReference && SUCCEEDED(invokeByName(m_dispatch, target.name, DISPATCH_PROPERTYPUTREF, params, nullptr)))
        return call.succeed();
    if (FAILED(invokeByName(m_dispatch, target.name, DISPATCH_PROPERTYPUT, params, nullptr)))
        return call.fail(ErrorCode::Failed, failure);
    return call.succeed();
}

HRESULT KJsApiDispatch::callMethod(MemberCall& call, std::initializer_list<const char*> paramKeys,
                                   const QString& failure)
{
    Target target;
    if (const HRESULT hr = open(call, "MethodName", target); hr != S_OK)
        return hr;
    // Automation order: the first argument of the call is the last element.
    const std::size_t n = paramKeys.size();
    ArgList args(n);
    std::size_t i = n;
    for (const char* key : paramKeys) {
        if (!toServerValue(target.options.get(), key, args[--i]))
            return call.fail(ErrorCode::Failed, failure);
    }
    DISPPARAMS params{args.data(), nullptr, args.size(), 0};
    if (n == 0) {
        if (FAILED(invokeByName(m_dispatch, target.name, DISPATCH_METHOD, params, nullptr)))
            return call.fail(ErrorCode::Failed, failure);
        return call.succeed();
    }
    ArgList result(1);
    if (FAILED(invokeByName(m_dispatch, target.name, DISPATCH_METHOD, params, &result[0])))
        return call.fail(ErrorCode::Failed, failure);
    return answerResult(call, result[0], "InvokeResult");
}

HRESULT KJsApiDispatch::invoke0(MemberCall& call) { return callMethod(call, {}, QStringLiteral("Invoke0 failed.")); }

HRESULT KJsApiDispatch::invoke1(MemberCall& call)
{
    return callMethod(call, {"Param"}, QStringLiteral("Invoke1 failed."));
}

HRESULT KJsApiDispatch::invoke2(MemberCall& call)
{
    return callMethod(call, {"Param1", "Param2"}, QStringLiteral("Invoke2 failed."));
}
