#pragma once
// ZuvEvazedazo.FileSystem.File: one file a page works on repeatedly, made by FileSystem.File.

#include "framework/jsobject.h"

class KJsApiFile : public KJCExtendJsObj<KJsApiFile>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.FileSystem.File";
    static constexpr CreationMode creationMode = CreationMode::Child;
    void registerMethods(const CallerContext*, MemberList& list);
    // Takes the path from the option object it was made with.
    void initialize() override;

    HRESULT exists(MemberCall& call);
    HRESULT remove(MemberCall& call);
    HRESULT size(MemberCall& call);

private:
    QString m_path;
};
