#pragma once
// The host's script core. It knows no browser: a page is a transport that hands it JSON
// messages and takes JSON messages back, and the core turns them into member calls.

#include "dorodaz/jsapi.h"

#include <QJsonObject>
#include <QMap>
#include <QObject>

#include <map>
#include <memory>
#include <vector>

namespace dorodaz {

namespace request {
class Document;
}

// Carries messages the core sends to a page outside a call (settled promises, callbacks).
class IPageTransport
{
public:
    virtual void post(const QByteArray& message) = 0;
    // A transport that sends in batches is told, instead, that there is something to post; it
    // then calls KScriptPage::postUnsent, which posts all of it as one message.
    virtual bool postsInBatches() const { return false; }
    virtual void postSoon() {}

protected:
    ~IPageTransport() = default;
};

struct PageInfo
{
    QString appId;              // the view id of the page's web widget
    HWND window = nullptr;      // the native window that shows the page
    QString pluginName;         // the plug-in that owns the page; empty for other pages
    std::int64_t viewId = 0;    // second id of the page's caller context
    std::int64_t processId = 0; // the process that runs the page's script; 0: this one
    // The page whose budgets this one's count with (its browser id); 0: its own.
    std::int64_t budgetId = 0;
};

class KScriptPage;
class KPromiseService;
class KEventService;
class KObjectManager;

class KScriptCore final : public QObject, public ITBXJSCore
{
    Q_OBJECT
public:
    explicit KScriptCore(QObject* parent = nullptr);
    ~KScriptCore() override;

    // The entries an extension library filled, by bare object name.
    void setFactories(const QMap<QString, JsApiObjFactory>& factories);
    QStringList objectNames() const;
    void setMemberTracer(IJSMemberTracer* tracer) { m_tracer = tracer; }

    // A page comes and goes; everything it held (objects, listeners, promises) goes with it.
    std::int32_t openPage(const PageInfo& info, IPageTransport* transport);
    void closePage(std::int32_t browserId);
    std::size_t pageCount() const { return m_pages.size(); }

    // One request of a page, answered at once. A bad request gets an error answer. What its "a"
    // and "r" say and what the answer carries of the stream: docs/architecture.md.
    QByteArray handleMessage(std::int32_t browserId, const QByteArray& message);

    // The most text an answer, or one item of the stream, may hold, in bytes of its JSON: the
    // browser's prompt channel carries some 500 million characters at most, and each one costs the
    // host several bytes on its way. A larger value is refused with an error. Of what waits for the
    // page, an answer or a post carries a 64th of it.
    static constexpr qsizetype kMostAnswer = qsizetype(256) << 20;
    qsizetype mostAnswer() const { return m_mostAnswer; }
    qsizetype mostWaiting() const { return m_mostAnswer / 64; }
    // A smaller bound, which shows what the bound does without values of that size.
    void setMostAnswer(qsizetype bytes) { m_mostAnswer = bytes; }
    // The error text for a value of `bytes` that is larger than the bound.
    QString tooLarge(qsizetype bytes) const;

    // The most bytes of items a page, with all its frames and views (pageBudgetKey), may have
    // waiting for it, written and not yet run: a quarter of what one answer may hold. One item
    // alone goes up to that; so does an item of a few kilobytes, so that a refusal can be told; a
    // larger one that would pass the bound is refused. Posts ask the page to acknowledge at once
    // while more than a post's share waits.
    static constexpr qsizetype kSmallItem = 4096;
    qsizetype mostPending() const { return m_mostAnswer / 4; }
    qsizetype pendingOf(std::int64_t budget) const;
    // Counts bytes that begin or stop waiting. A budget's count stays while its pages live, at
    // nought too, as one item after another comes and goes; `last` says the page is going.
    void countPending(std::int64_t budget, qsizetype bytes, bool last = false);
    // The error text for an item that finds no room among what waits for its page.
    QString tooMuchPending() const;

    // While one lives, the calls that one dispatch makes with `args` write them once a page, and
    // their items share that text.
    class SharedArguments
    {
    public:
        SharedArguments(KScriptCore& core, const KJSVariantList* args);
        ~SharedArguments();
        SharedArguments(const SharedArguments&) = delete;
        SharedArguments& operator=(const SharedArguments&) = delete;

    private:
        friend class KScriptCore;
        KScriptCore& m_core;
        const KJSVariantList* m_args;
        SharedArguments* m_outer;
        std::map<std::int32_t, QByteArray> m_written; // by page
    };
    // The text of `args` written for the page during the dispatch that shares them; null when no
    // dispatch shares them. Empty until the page's first call writes it.
    QByteArray* sharedArguments(const KJSVariantList* args, std::int32_t browserId);

    KScriptPage* page(std::int32_t browserId) const;
    // Whether a request of this page is being handled right now, so that what it sends can
    // ride back with the answer.
    bool isHandling(std::int32_t browserId) const;
    // The bound object whose member is running, or 0.
    std::int32_t currentRecord() const;

    KEventService& events() const { return *m_events; }
    KPromiseService& promises() const { return *m_promises; }

    // ITBXJSCore
    IJSCoreObject* coreObject() override;
    IJSCallbackInvoker* callbackInvoker() override;
    IJSPromiseService* promiseService() override;
    IJSBrowser* browser(std::int32_t browserId) override;
    IJSClassRegistry* classRegistry() override;
    IJSEventService* eventService() override;
    IJSObjectManager* objectManager() override;
    IJSMemberTracer* memberTracer() override { return m_tracer; }
    const CallerContext* currentCallerContext() override;
    void watchPages(IJSPageWatcher* watcher) override;
    void unwatchPages(IJSPageWatcher* watcher) override;
    void collectDropped() override;

private:
    struct Call
    {
        CallerContext caller;
        std::int32_t record;
        bool collect = false;
    };
    class CallScope;
    struct Services;
    struct Fields;

    // Each answers with a JSON object begun and not yet closed, so that what queued up for the
    // page during the request can follow.
    QByteArray dispatch(KScriptPage& page, const request::Document& request, const Fields& fields);
    QByteArray bind(KScriptPage& page, const QString& name);
    QByteArray call(KScriptPage& page, const request::Document& request, const Fields& fields, MemberKind kind);
    // A piece of the byte block an answer named: outside the stream, it neither acknowledges
    // nor carries items.
    QByteArray bytes(KScriptPage& page, const Fields& fields);

    QMap<QString, JsApiObjFactory> m_factories;
    std::map<std::int32_t, std::unique_ptr<KScriptPage>> m_pages;
    std::vector<Call> m_calls;
    std::int32_t m_nextBrowserId = 1;
    IJSMemberTracer* m_tracer = nullptr;
    qsizetype m_mostAnswer = kMostAnswer;
    std::map<std::int64_t, qsizetype> m_pending; // bytes waiting, by budget key
    SharedArguments* m_shared = nullptr;
    std::vector<IJSPageWatcher*> m_watchers;
    std::unique_ptr<KObjectManager> m_objects;
    std::unique_ptr<KPromiseService> m_promises;
    std::unique_ptr<KEventService> m_events;
    std::unique_ptr<Services> m_services;
};

// Installs the process's script core (null to remove it); the core is not owned.
void SetTBXJSCore(ITBXJSCore* core);

} // namespace dorodaz
