#pragma once
// Script objects with events. The host owns the listeners; the library gives every event class
// four members that forward to the object's event centre, and gives native code that centre.

#include "framework/jsobject.h"

#include <memory>

namespace eventmembers {
// Each forwards one event member to `center`; without a centre the call fails with E_FAIL.
HRESULT add(IKJSExtentionApiEvent* center, MemberCall& call);
HRESULT remove(IKJSExtentionApiEvent* center, MemberCall& call);
HRESULT dispatch(IKJSExtentionApiEvent* center, MemberCall& call);
HRESULT allInfo(IKJSExtentionApiEvent* center, MemberCall& call);
} // namespace eventmembers

template <class T> class KJCExtendJsObj_EventBase : public KJCExtendJsObj<T>
{
public:
    static constexpr bool hasEventMembers = true;

    HRESULT addEventListener(MemberCall& call) { return eventmembers::add(self()->eventCenter(), call); }
    HRESULT removeEventListener(MemberCall& call) { return eventmembers::remove(self()->eventCenter(), call); }
    HRESULT dispatchEvent(MemberCall& call) { return eventmembers::dispatch(self()->eventCenter(), call); }
    HRESULT getAllEventInfo(MemberCall& call) { return eventmembers::allInfo(self()->eventCenter(), call); }

    static void registerEventMembers(MemberList& list)
    {
        using namespace param;
        constexpr MemberFlags none{0};
        MemberRegistrar<T>(list)
            .template method<&KJCExtendJsObj_EventBase::addEventListener>(
                u"addEventListener", {named(u"eventName", text), named(u"callback", any)}, none, VT_EMPTY)
            .template method<&KJCExtendJsObj_EventBase::removeEventListener>(
                u"removeEventListener", {named(u"eventName", text), named(u"callback", optional(any))}, none, VT_EMPTY)
            .template method<&KJCExtendJsObj_EventBase::dispatchEvent>(
                u"dispatchEvent", {named(u"eventName", text), named(u"isInsidePlugin", optional(boolean)), rest(any)},
                none, VT_EMPTY)
            .template method<&KJCExtendJsObj_EventBase::getAllEventInfo>(u"getAllEventInfo", {}, none, VT_SAFEARRAY);
    }

private:
    T* self() { return static_cast<T*>(this); }
};

// One event centre for the whole class, fetched on first need and owned by the host.
template <class T> class KJCExtendJsEventObj : public KJCExtendJsObj_EventBase<T>
{
public:
    IKJSExtentionApiEvent* eventCenter()
    {
        if (m_eventCenter)
            return m_eventCenter;
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        if (!core)
            return nullptr;
        m_eventCenter = core->eventService()->classEventCenter(std::uint32_t(this->classId()));
        return m_eventCenter;
    }

private:
    IKJSExtentionApiEvent* m_eventCenter = nullptr;
};

// An event centre of the object's own, given back to the core that made it when the object goes.
template <class T> class KJCExtendJsObj_InstanceLevelEvent : public KJCExtendJsObj_EventBase<T>
{
public:
    IKJSExtentionApiEvent* eventCenter()
    {
        if (m_eventCenter)
            return m_eventCenter;
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        if (!core)
            return nullptr;
        IKJSExtentionApiEvent* center = core->eventService()->newInstanceEventCenter();
        m_owner = std::shared_ptr<IKJSExtentionApiEvent>(center, [core](IKJSExtentionApiEvent* c) {
            // A core that has gone took its centres with it.
            if (dorodaz::GetTBXJSCore() == core)
                core->eventService()->releaseInstanceEventCenter(c);
        });
        m_eventCenter = center;
        return m_eventCenter;
    }

private:
    IKJSExtentionApiEvent* m_eventCenter = nullptr;
    std::shared_ptr<IKJSExtentionApiEvent> m_owner;
};
