// The bridge's requests as a page sends them: the script core parses each message, binds,
// calls and reads members, and decodes the arguments. The core holds the library's Event
// object and a probe whose members echo what they get, hand out children and call back, so
// that every value the codec knows goes in and comes out again; nothing here touches files.

#include "dorodaz/application.h"
#include "dorodaz/profile.h"
#include "dorodaz/script/scriptcore.h"
#include "framework/entry/factories.h"
#include "framework/jsobject.h"
#include "framework/registrar.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cstdint>

namespace {

class KFuzzProbe : public KJCExtendJsObj<KFuzzProbe>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.FuzzProbe";

    void registerMethods(const CallerContext*, MemberList& list)
    {
        using namespace param;
        MemberRegistrar<KFuzzProbe>(list)
            .method<&KFuzzProbe::echo>(u"echo", {any})
            .method<&KFuzzProbe::repeat>(u"repeat", {text, optional(integer)})
            .method<&KFuzzProbe::child>(u"child", {optional(object)})
            .method<&KFuzzProbe::callBack>(u"callBack", {unknown, rest(any)})
            .getter<&KFuzzProbe::child>(u"Child");
    }
    HRESULT echo(MemberCall& call) { return call.succeed(call.arg(0)); }
    HRESULT repeat(MemberCall& call)
    {
        KJSVariant& count = call.arg(1);
        const int times = SUCCEEDED(count.changeType(VT_I4)) ? count.variant().lVal : 1;
        return call.succeed(call.text(0).repeated(qBound(0, times, 16)));
    }
    HRESULT child(MemberCall& call)
    {
        KJSVariant made;
        bindNewObject(new KFuzzProbe, CreationMode::Child, &made, &call.arg(0));
        return call.succeed(made);
    }
    HRESULT callBack(MemberCall& call)
    {
        const ComPtr<IJSFunction> function = call.function(0);
        if (!function)
            return call.fail(ErrorCode::BadArgument, QStringLiteral("no function"));
        KJSVariantList args;
        for (std::size_t i = 1; i < call.count(); ++i)
            args.push_back(call.arg(i));
        function->call(&args);
        return call.succeed();
    }
};

struct Page final : dorodaz::IPageTransport
{
    void post(const QByteArray&) override {}
};

dorodaz::KScriptCore* g_core = nullptr;
std::int32_t g_browser = 0;
Page g_page;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // Qt's warnings about the inputs would drown the fuzzer's own output.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static KCoreApplication app(*argc, *argv);
    static QTemporaryDir profile;
    dorodaz::KProfile::open(profile.path());
    g_core = new dorodaz::KScriptCore;
    QMap<QString, JsApiObjFactory> factories;
    for (const FactoryEntry& entry : objectFactories())
        if (qstrcmp(entry.key, "Event") == 0)
            factories.insert(QLatin1String(entry.key), entry.factory);
    factories.insert(QStringLiteral("FuzzProbe"), &KFuzzProbe::createInstance);
    g_core->setFactories(factories);
    dorodaz::SetTBXJSCore(g_core);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A fresh page for every input, so that one input's objects never meet the next's; the
    // messages of an input are its lines.
    g_browser = g_core->openPage({QStringLiteral("fuzz-view"), nullptr, {}, 1}, &g_page);
    const QByteArray input(reinterpret_cast<const char*>(data), int(size));
    for (const QByteArray& message : input.split('\n'))
        g_core->handleMessage(g_browser, message);
    QCoreApplication::processEvents();
    g_core->closePage(g_browser);
    return 0;
}
