#pragma once
// ZuvEvazedazo.FileSystem: local files and folders for pages. Tests, copies, folders made and
// removed, files opened through the launch gate, well-known folders, digests, access requests,
// the local pickers and the cloud file dialog.

#include "framework/jsobject.h"

class KJsApiFileSystem : public KJCExtendJsObj<KJsApiFileSystem>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.FileSystem";
    void registerMethods(const CallerContext*, MemberList& list);

    // The local pickers, one family told apart by a row of their table.
    enum class Picker { SelectLocalFolder, ExistingDirectory, OpenFileName, OpenFileNames, WritableSaveFileName };

    HRESULT File(MemberCall& call);
    HRESULT exists(MemberCall& call);
    HRESULT copy(MemberCall& call);
    HRESULT officeData(MemberCall& call);
    HRESULT officeHome(MemberCall& call);
    HRESULT tempPath(MemberCall& call);
    HRESULT desktopPath(MemberCall& call);
    HRESULT homePath(MemberCall& call);
    HRESULT documentsPath(MemberCall& call);
    HRESULT openLocalLocation(MemberCall& call);
    HRESULT getDllWorkPath(MemberCall& call);
    HRESULT downloadPath(MemberCall& call);
    HRESULT selectFolderx(MemberCall& call);
    HRESULT mkpath(MemberCall& call);
    HRESULT remove(MemberCall& call);
    HRESULT open(MemberCall& call);
    HRESULT getFileStatus(MemberCall& call);
    HRESULT showSelectFilePanel(MemberCall& call);
    HRESULT getFileMd5(MemberCall& call);
    HRESULT startAccess(MemberCall& call);
    HRESULT isDir(MemberCall& call);
    HRESULT isDirWritable(MemberCall& call);
    template <Picker kind> HRESULT pick(MemberCall& call);
};

// The MD5 digest of a regular file, read in blocks; on failure `error` says why.
QString fileMd5(const QString& path, QString& error);
