#pragma once
// ZuvEvazedazo.TasteNewPage: asks the try-new-features add-on to pop up one of its two guides.

#include "framework/jsobject.h"

class KJsApiTasteNewPage : public KJCExtendJsObj<KJsApiTasteNewPage>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.TasteNewPage";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT notifyClientTasteNewEntryGuidePopup(MemberCall& call);
    HRESULT notifyClientAppMarketGuidePopup(MemberCall& call);
};
