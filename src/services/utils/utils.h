#pragma once
// ZuvEvazedazo.Utils: the clipboard, screen geometry, colour pickers, picture listings, detached
// starts, online parameters, the forbidden-location test and the private network's token.

#include "framework/jsobject.h"

#include <QStringList>

class KJsApiUtils : public KJCExtendJsObj<KJsApiUtils>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Utils";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT setTextToClipboard(MemberCall& call);
    HRESULT getClipboardText(MemberCall& call);
    HRESULT setImageToClipboard(MemberCall& call);
    HRESULT getPrimaryScreenGeometry(MemberCall& call);
    HRESULT getAllScreenGeometry(MemberCall& call);
    HRESULT getCurrentScreenGeometry(MemberCall& call);
    HRESULT pickColor(MemberCall& call);
    HRESULT getPictureFilepath(MemberCall& call);
    HRESULT startDetach(MemberCall& call);
    HRESULT getSnapperColor(MemberCall& call);
    HRESULT getParamExtra(MemberCall& call);
    HRESULT inBlacvOvirivuvDir(MemberCall& call);
    HRESULT getCsrf(MemberCall& call);
};

// The first `maxCount` files of `folder` (by name) whose suffix is both asked for and a readable
// image type, joined with ";".
QString collectPictureFiles(const QString& folder, int maxCount, const QStringList& suffixes);
