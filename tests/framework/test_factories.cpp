// The export and the factories: what the host's table receives, and how each kind of object is bound.

#include "dorodaz/script/scriptcore.h"
#include "framework/entry/factories.h"
#include "framework/jsobject.h"
#include "services/crypto.h"

#include <gtest/gtest.h>

#include <QMap>

#include <dlfcn.h>

namespace {

using Export = void (*)(QMap<QString, JsApiObjFactory>*);

// The built library, loaded as the host loads it; it stays loaded for the process.
void* library()
{
    static void* handle = dlopen(DZ_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    return handle;
}

template <CreationMode Mode> class KFreshProbe : public KJCExtendJsObj<KFreshProbe<Mode>>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.FreshProbe";
    static constexpr CreationMode creationMode = Mode;
    static inline int made = 0;
    static inline int destroyed = 0;
    static inline const void* argumentAtStart = nullptr;

    KFreshProbe() { ++made; }
    ~KFreshProbe() override { ++destroyed; }
    void initialize() override { argumentAtStart = this->creationArg(); }
    void registerMethods(const CallerContext*, MemberList&) {}
};

class Factories : public ::testing::Test
{
protected:
    ~Factories() override { dorodaz::SetTBXJSCore(nullptr); }
    void install() { dorodaz::SetTBXJSCore(&core); }

    dorodaz::KScriptCore core;
};

std::uint32_t modeOf(IUnknown* object)
{
    std::uint32_t mode = 0;
    static_cast<IJSExtentionObject*>(static_cast<KJCExtentionObjBase*>(object))->getCreationMode(&mode);
    return mode;
}

} // namespace

TEST(Export, FillsTheHostsTableWithEveryObjectOnce)
{
    ASSERT_NE(library(), nullptr) << dlerror();
    const auto fill = reinterpret_cast<Export>(dlsym(library(), "DudEduZadovuzivUrIvuRav"));
    ASSERT_NE(fill, nullptr);
    fill(nullptr);

    QMap<QString, JsApiObjFactory> map;
    const auto hostOwn = reinterpret_cast<JsApiObjFactory>(0x1);
    map.insert("HostOwn", hostOwn);
    fill(&map);
    const QMap<QString, JsApiObjFactory> once = map;
    fill(&map);
    EXPECT_EQ(map, once);
    EXPECT_EQ(map.value("HostOwn"), hostOwn);

    QStringList expected{"HostOwn"};
    for (const FactoryEntry& entry : objectFactories())
        expected << QLatin1String(entry.key);
    expected.sort();
    EXPECT_EQ(map.keys(), expected);
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        EXPECT_NE(it.value(), nullptr) << it.key().toStdString();
}

TEST(Export, IsTheOnlyVisibleSymbol)
{
    ASSERT_NE(library(), nullptr) << dlerror();
    EXPECT_NE(dlsym(library(), "DudEduZadovuzivUrIvuRav"), nullptr);
    for (const char* hidden : {"_Z15objectFactoriesv", "_Z16setJsErrorResultP10KJSVariantiRK7QString",
                               "_ZN12KJsApiCrypto9c64EncodeER10MemberCall"})
        EXPECT_EQ(dlsym(library(), hidden), nullptr) << hidden;
}

TEST_F(Factories, EachExportedFactoryBindsThroughTheCore)
{
    ASSERT_NE(library(), nullptr) << dlerror();
    QMap<QString, JsApiObjFactory> map;
    reinterpret_cast<Export>(dlsym(library(), "DudEduZadovuzivUrIvuRav"))(&map);
    const KJSVariant argument;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        KJSVariant out = KJSVariant::fromInt(-1);
        EXPECT_EQ(it.value()(&out, &argument), E_FAIL) << it.key().toStdString();
        EXPECT_EQ(out.variant().lVal, -1) << "a factory never writes the out value itself";
    }
    install();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        KJSVariant out;
        EXPECT_EQ(it.value()(&out, &argument), S_OK) << it.key().toStdString();
        EXPECT_TRUE(ComPtr<IJSExtentionObject>::query(out.unknown(), IID_IJSExtentionObject)) << it.key().toStdString();
    }
}

TEST_F(Factories, SingletonIsBoundAgainWithOneMoreReferenceEachTime)
{
    install();
    KJSVariant first, second;
    ASSERT_EQ(KJsApiCrypto::createInstance(&first, nullptr), S_OK);
    auto* crypto = static_cast<KJsApiCrypto*>(first.unknown());
    const ULONG afterFirst = crypto->refCount();
    ASSERT_EQ(KJsApiCrypto::createInstance(&second, nullptr), S_OK);
    EXPECT_EQ(second.unknown(), first.unknown());
    EXPECT_EQ(crypto->refCount(), afterFirst + 1);
    EXPECT_EQ(afterFirst, 2u); // its own, never given up, and the first binding's
    EXPECT_EQ(modeOf(first.unknown()), 3u);
}

TEST_F(Factories, SingletonWithoutCoreFailsAndIsBoundLater)
{
    KJSVariant out = KJSVariant::fromInt(-1);
    EXPECT_EQ(KJsApiCrypto::createInstance(&out, nullptr), E_FAIL);
    EXPECT_EQ(out.vt(), VT_I4);

    install();
    KJSVariant bound;
    ASSERT_EQ(KJsApiCrypto::createInstance(&bound, nullptr), S_OK);
    auto* crypto = static_cast<KJsApiCrypto*>(bound.unknown());
    EXPECT_EQ(modeOf(crypto), 3u);
    EXPECT_EQ(crypto->refCount(), 3u); // its own, the failed call's extra one, the binding's
    KJSVariant again;
    ASSERT_EQ(KJsApiCrypto::createInstance(&again, nullptr), S_OK);
    EXPECT_EQ(again.unknown(), bound.unknown());
}

template <class Probe> void newObjectsAreDistinctAndReleasedWithoutCore(dorodaz::KScriptCore& core, std::uint32_t mode)
{
    Probe::made = Probe::destroyed = 0;
    KJSVariant out = KJSVariant::fromInt(-1);
    EXPECT_EQ(Probe::createInstance(&out, nullptr), E_FAIL);
    EXPECT_EQ(Probe::made, 1);
    EXPECT_EQ(Probe::destroyed, 1) << "an object that could not be bound is released";
    EXPECT_EQ(out.vt(), VT_I4);

    dorodaz::SetTBXJSCore(&core);
    const KJSVariant argument = makeBstrVariant(u"view-1", -1);
    KJSVariant first, second;
    ASSERT_EQ(Probe::createInstance(&first, &argument), S_OK);
    EXPECT_EQ(Probe::argumentAtStart, &argument); // set before initialize runs
    ASSERT_EQ(Probe::createInstance(&second, nullptr), S_OK);
    EXPECT_NE(first.unknown(), second.unknown());
    EXPECT_EQ(modeOf(first.unknown()), mode);
    EXPECT_EQ(modeOf(second.unknown()), mode);
    EXPECT_EQ(static_cast<Probe*>(first.unknown())->refCount(), 1u); // the binding holds the only one
    first.clear();
    second.clear();
    EXPECT_EQ(Probe::destroyed, 3);
    dorodaz::SetTBXJSCore(nullptr);
}

TEST_F(Factories, ChildObjectsAreDistinctAndReleasedWithoutCore)
{
    newObjectsAreDistinctAndReleasedWithoutCore<KFreshProbe<CreationMode::Child>>(core, 1);
}

TEST_F(Factories, PerRequestObjectsAreDistinctAndReleasedWithoutCore)
{
    newObjectsAreDistinctAndReleasedWithoutCore<KFreshProbe<CreationMode::PerRequest>>(core, 2);
}
