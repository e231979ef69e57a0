#pragma once
// ZuvEvazedazo.AiDocsChat and ZuvEvazedazo.KContract: a page and a side panel of the host send
// each other maps. The page's maps reach the panel as queued calls of one of its methods; every
// map the panel emits reaches the one script function the page registered. The two objects are
// one design that differs in data, a row each of a table.

#include "framework/jsobject.h"

#include <QObject>
#include <QSharedPointer>

struct PanelBridgeSpec
{
    const char* scriptName;
    const char16_t* registerMember;
    const char16_t* notifyMember;
    const char16_t* notifyParamName;
    bool panelByPageViewId; // the calling page's view id names the panel, before the fixed instance
    const char* panelInstance;
    const char* panelMethod;
    const char* panelSignal; // normalised signature
    bool fromQaPage;         // the page's map is marked "from": "qaPage"
    bool onlyOwnView;        // a map reaches the function only when its "viewId" is that page's
    const wchar_t* logModule;
};

inline constexpr PanelBridgeSpec kAiDocsChatSpec{
    .scriptName = "ZuvEvazedazo.AiDocsChat",
    .registerMember = u"registerQACallback",
    .notifyMember = u"qaNotify",
    .notifyParamName = u"type,data",
    .panelByPageViewId = true,
    .panelInstance = "korvaidocschatpanel",
    .panelMethod = "qaNotify",
    .panelSignal = "sig_panelNotify(QVariantMap)",
    .fromQaPage = true,
    .onlyOwnView = false,
    .logModule = L"KJsApiAiDocsChat",
};

inline constexpr PanelBridgeSpec kContractSpec{
    .scriptName = "ZuvEvazedazo.KContract",
    .registerMember = u"registerCallback",
    .notifyMember = u"panelNotify",
    .notifyParamName = u"action,data",
    .panelByPageViewId = false,
    .panelInstance = "KContractMgrCommand",
    .panelMethod = "handlePanelNotify",
    .panelSignal = "sig_notifyToPanel(QVariantMap)",
    .fromQaPage = false,
    .onlyOwnView = true,
    .logModule = L"KJObjContract",
};

// One page object's link to its panel: it holds the page's function and hears the panel.
class KPanelBridgeHandle final : public QObject
{
    Q_OBJECT
public:
    explicit KPanelBridgeHandle(const PanelBridgeSpec& spec) : m_spec(spec) {}

    HRESULT registerCallback(MemberCall& call);
    HRESULT notify(MemberCall& call);

    QObject* findPanel(const CallerContext* caller) const;
    bool invokePanelMethod(const CallerContext* caller, QString& error, const QVariantMap& map) const;
    // The view id of the page a caller context names; empty without one.
    static QString pageViewId(const CallerContext& caller);

public slots:
    void slot_panelNotify(const QVariantMap& map);

private:
    const PanelBridgeSpec& m_spec;
    ComPtr<IJSFunction> m_function;
};

template <const PanelBridgeSpec& Spec> class KJsApiPanelBridge : public KJCExtendJsObj<KJsApiPanelBridge<Spec>>
{
public:
    static constexpr const char* scriptName = Spec.scriptName;
    static constexpr CreationMode creationMode = CreationMode::PerRequest;

    void registerMethods(const CallerContext*, MemberList& list)
    {
        using namespace param;
        MemberRegistrar<KJsApiPanelBridge>(list)
            .template method<&KJsApiPanelBridge::registerCallback>(Spec.registerMember, {named(u"callback", unknown)})
            .template method<&KJsApiPanelBridge::notify>(Spec.notifyMember, {named(Spec.notifyParamName, object)});
    }
    void initialize() override { m_handle.reset(new KPanelBridgeHandle(Spec)); }

    HRESULT registerCallback(MemberCall& call) { return m_handle->registerCallback(call); }
    HRESULT notify(MemberCall& call) { return m_handle->notify(call); }

private:
    QSharedPointer<KPanelBridgeHandle> m_handle; // made when the host initialises the object
};

using KJsApiAiDocsChat = KJsApiPanelBridge<kAiDocsChatSpec>;
using KJObjContract = KJsApiPanelBridge<kContractSpec>;
