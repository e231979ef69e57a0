#pragma once
// ZuvEvazedazo.DispatchManager and its Dispatch child: a page starts an automation class by its
// programmatic id and reads, writes and calls its members by name. Objects the server hands
// back become Dispatch objects in their turn.

#include "framework/jsobject.h"

#include "win32/com.h"

class KJsApiDispatchManager : public KJCExtendJsObj<KJsApiDispatchManager>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.DispatchManager";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT create(MemberCall& call);
};

class KJsApiDispatch : public KJCExtendJsObj<KJsApiDispatch>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.DispatchManager.Dispatch";
    static constexpr CreationMode creationMode = CreationMode::Child;
    ~KJsApiDispatch() override;
    void registerMethods(const CallerContext*, MemberList& list);
    // The creation argument is the automation object; the Dispatch keeps a reference of its own.
    void initialize() override;

    HRESULT putPropertyByName(MemberCall& call);
    HRESULT getPropertyByName(MemberCall& call);
    HRESULT getPropertyByNameWithParam(MemberCall& call);
    HRESULT invoke0(MemberCall& call);
    HRESULT invoke1(MemberCall& call);
    HRESULT invoke2(MemberCall& call);

    // A new Dispatch around `object`, bound through the script core into `out`.
    static void wrap(IDispatch* object, KJSVariant* out);

private:
    struct Target;
    // The checks every member opens with: an object, options and the name under `nameKey`.
    HRESULT open(MemberCall& call, const char* nameKey, Target& target);
    HRESULT callMethod(MemberCall& call, std::initializer_list<const char*> paramKeys, const QString& failure);

    IDispatch* m_dispatch = nullptr;
};

// The most positional arguments a parameterised property read takes.
inline constexpr int kMaxPositionalArgs = 1024;
