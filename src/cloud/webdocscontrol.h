#pragma once
// ZuvEvazedazo.WebDocsControl: a web document page reports that a classification label was set
// up; the cloud service hears the new state and the document shows its confirming toast.

#include "framework/events.h"

#include <QObject>

class KJObjWebDocsControl : public KJCExtendJsEventObj<KJObjWebDocsControl>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.WebDocsControl";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT notifySetupFinished(MemberCall& call);
};

// The process's one handle behind the script object. It keeps nothing between calls.
class KWebDocsControlJsApiHandle : public QObject
{
    Q_OBJECT
public:
    static KWebDocsControlJsApiHandle* instance();
    HRESULT notifySetupFinished(MemberCall& call);
    // Asks the document's assets object to show the label toast; silent when there is none.
    void showClassifyLabelSetUpToast(const QString& uuid);
};
