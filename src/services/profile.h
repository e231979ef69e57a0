#pragma once
// ZuvEvazedazo.Profile: how the calling page was loaded, its ids and its timings.

#include "framework/jsobject.h"

#include <span>

class KJsApiProfile : public KJCExtendJsObj<KJsApiProfile>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Profile";
    void registerMethods(const CallerContext*, MemberList& list);

    // Answers the calling page's values under `keys`, in that order.
    HRESULT answer(MemberCall& call, std::span<const char* const> keys);
    template <const auto& Keys> HRESULT trace(MemberCall& call) { return answer(call, Keys); }
};
