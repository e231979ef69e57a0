#pragma once
// ZuvEvazedazo.Tessaly: the suite's remote feature configuration, with watches that call the
// page back when a record or a group changes.

#include "framework/jsobject.h"

#include <QObject>

class KJsApiTessaly : public KJCExtendJsObj<KJsApiTessaly>
{
public:
    static constexpr const char* scriptName = "ZuvEvazedazo.Tessaly";
    void registerMethods(const CallerContext*, MemberList& list);

    HRESULT addDataWatch(MemberCall& call);
    HRESULT getData(MemberCall& call);
    HRESULT getGroupMatchValue(MemberCall& call);
    HRESULT getTessalyConfig(MemberCall& call);
    HRESULT translateContext(MemberCall& call);
    HRESULT i18nFieldName(MemberCall& call);
    HRESULT subscribeGroupMatchValue(MemberCall& call);
};

// Carries one watch: the client calls a slot, the page's function hears of the change. It lives
// as long as the page that made it, under the application; a page (with its frames and views)
// holds at most kMostOfPage of them.
class KTessalyJsEventObjPorxy : public QObject
{
    Q_OBJECT
public:
    static constexpr int kMostOfPage = 1000;

    KTessalyJsEventObjPorxy(const CallerContext& context, const KJSVariant& callback);
    ~KTessalyJsEventObjPorxy() override;
    // A watch for the caller, or null when its page holds kMostOfPage already.
    static KTessalyJsEventObjPorxy* make(const CallerContext& context, const KJSVariant& callback);

public slots:
    void onAddWatchEvent(qint64 projectId, qint64 childId);
    void onSubscribedMoudleGroupUpdated(qint64 projectId, qint64 moduleGroupId);

private:
    void report(const QString& errorKey, const QString& text);

    CallerContext m_context;
    KJSVariant m_callback;
    std::int64_t m_budget;
};
