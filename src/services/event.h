#pragma once
// ZuvEvazedazo.Event: nothing but the four event members, on one centre for every page.

#include "framework/events.h"

class KJsApiEvent : public KJCExtendJsEventObj<KJsApiEvent>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Event";
    void registerMethods(const CallerContext*, MemberList&) {}
};
