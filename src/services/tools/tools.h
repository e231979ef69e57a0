#pragma once
// ZuvEvazedazo.Tools: hands work to the desktop and the suite (addresses, files, mail, the
// confirmation dialog) and packs and unpacks ZIP archives.

#include "framework/jsobject.h"

class KJsApiTools : public KJCExtendJsObj<KJsApiTools>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Tools";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT openUrl(MemberCall& call);
    HRESULT openInnerUrl(MemberCall& call);
    HRESULT getDomainUrl(MemberCall& call);
    HRESULT launchProcessByOrv(MemberCall& call);
    HRESULT getIntranetType(MemberCall& call);
    HRESULT compress(MemberCall& call);
    HRESULT decompress(MemberCall& call);
    HRESULT showConfirmDlg(MemberCall& call);
    HRESULT sendMail(MemberCall& call);
};

// The page browser showing `url`, started through the suite's launcher.
bool openInnerUrl(const QString& url);
// The first suite application ("orv", "grd", "slv", "pdf") that opens the file's type, or empty.
QString suiteAppForFile(const QString& path);
// Opens the file with the suite; the answer is whether the launcher started.
bool launchProcessWithFile(const QString& path);
// "mailto:" with the recipient, and the subject as a query field, percent-encoded.
QString mailAddress(const QString& recipient, const QString& subject);
// Opens a document or address with the desktop; on failure `error` says the shell's code.
void shellExecuteOpen(const QString& target, QString& error);
