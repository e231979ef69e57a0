#pragma once
// The services of the script core, each behind the interface the library calls.

#include "dorodaz/script/scriptcore.h"
#include "values/comptr.h"
#include "values/kjcunknown.h"
#include "values/kjsvariant.h"

#include <QThreadPool>

#include <atomic>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>

namespace dorodaz {

class KObjectManager final : public IJSObjectManager
{
public:
    HRESULT bindObject(IJSExtentionObject* object, KJSVariant* out, const void* creationArg, int flags) override;
    HRESULT returnResult(const CallerContext* caller, KJSVariant* result, void* out) override;
    HRESULT buildMemberTable(MemberList* list, MemberTable* table) override;
    HRESULT publishMemberTable(MemberTable* table, void* out) override;
    const MemberEntry* findMember(MemberTable* table, std::uint32_t id, MemberKind kind) override;
    HRESULT registerMember(MemberList* list, const char16_t* name, MemberKind kind, std::uint32_t flags,
                           std::uint32_t returnType, MemberCallback callback, std::uint32_t paramCount,
                           const MemberParamDesc* params) override;
    std::uint64_t context() override { return reinterpret_cast<std::uintptr_t>(this); }
};

class KClassRegistry final : public IJSClassRegistry
{
public:
    std::int32_t newClassId(int) override { return m_next++; }

private:
    std::atomic<std::int32_t> m_next{1};
};

class KPromise final : public KJCUnknownWarp<IJSPromise>
{
public:
    explicit KPromise(std::uint64_t handle) : m_handle(handle) {}
    std::uint64_t handle() override { return m_handle; }

private:
    std::uint64_t m_handle;
};

// Promises settle once, on the GUI thread; tasks run on the host's thread pool, long ones in a
// pool of their own.
class KPromiseService final : public QObject, public IJSPromiseService
{
public:
    // A page runs this many long tasks at a time; the pool serves a few pages at once.
    static constexpr int kLongTasksOfPage = 2;
    static constexpr int kLongThreads = 8;

    explicit KPromiseService(KScriptCore& core);
    ~KPromiseService() override;

    PromiseHandle createPromise(const CallerContext* caller, KJSVariant* result) override;
    HRESULT settleNow(int state, const CallerContext* caller, PromiseTask task, KJSVariant* result) override;
    HRESULT runTask(const CallerContext* caller, PromiseTask task, KJSVariant* result) override;
    HRESULT runLongTask(const CallerContext* caller, PromiseTask task, KJSVariant* result) override;
    HRESULT runLongWork(const CallerContext* caller, std::function<void()> work,
                        std::function<void(bool heard)> done) override;
    void resolve(PromiseHandle promise, const KJSVariant& value) override;
    void reject(PromiseHandle promise, const QString& message) override;

    void dropPage(std::int32_t browserId);
    std::size_t pendingCount() const { return m_pending.size(); }

private:
    // What bounds a page's long tasks: the page that asked with all its frames and views, as every
    // budget of a page counts.
    using LongWorkKey = std::int64_t;
    static LongWorkKey longWorkKey(const CallerContext& caller) { return pageBudgetKey(caller); }

    struct LongTask
    {
        std::int32_t browserId = 0;
        PromiseHandle handle = nullptr;
        PromiseTask task;
        // Work without a promise, in place of the two above.
        std::function<void()> work;
        std::function<void(bool heard)> done;
        // Set when nobody waits for the task any more; the task looks at it where it can.
        std::shared_ptr<std::atomic<bool>> abandoned = std::make_shared<std::atomic<bool>>(false);
    };
    struct LongWork
    {
        std::list<LongTask> running;
        std::deque<LongTask> waiting;
    };

    // The page a pending promise belongs to, or null when it has settled or its page went.
    KScriptPage* take(PromiseHandle promise, std::uint64_t& id);
    // Runs the task on `pool` and settles its promise back on this thread, then calls `done`.
    void start(QThreadPool& pool, PromiseHandle handle, int state, PromiseTask task,
               std::shared_ptr<std::atomic<bool>> abandoned, std::function<void()> done);
    void startLong(LongWorkKey key, LongTask task);
    void endLong(LongWorkKey key, const std::shared_ptr<std::atomic<bool>>& abandoned);

    KScriptCore& m_core;
    std::uint64_t m_next = 1;
    std::map<std::uint64_t, std::int32_t> m_pending; // promise -> page
    std::map<LongWorkKey, LongWork> m_long;
    QThreadPool m_longPool;
};

class KEventCenter final : public IKJSExtentionApiEvent
{
public:
    explicit KEventCenter(KScriptCore& core) : m_core(core) {}

    HRESULT addEventListener(const QString& eventName, const CallerContext* caller, const KJSVariant* callback,
                             void* extra) override;
    HRESULT removeEventListener(const QString& eventName, const CallerContext* caller, const KJSVariant* callback,
                                void* extra) override;
    HRESULT dispatchEvent(const QString& eventName, const CallerContext* target, const KJSVariantList* args) override;
    HRESULT getAllEventInfo(KJSVariant* result) override;

    void dropPage(std::int32_t browserId);
    // Whether a page listens here through the given bound object.
    bool heldBy(std::int32_t browserId, std::int32_t record) const;
    std::size_t listenerCount() const { return m_count; }

private:
    struct Listener
    {
        CallerContext caller;
        ComPtr<IJSFunction> callback;
        std::int32_t record; // the bound object through which it was added
    };
    // The listeners of one event in the order they were added, found by page and function too,
    // so that adding, removing and dispatching cost what the event's own listeners do and no more.
    struct Event
    {
        std::list<Listener> inOrder;
        std::multimap<std::pair<std::int32_t, IJSFunction*>, std::list<Listener>::iterator> byFunction;
    };
    void erase(Event& event, std::list<Listener>::iterator listener);
    void eraseOfPage(Event& event, std::int32_t browserId);

    KScriptCore& m_core;
    std::map<QString, Event> m_events;
    std::map<std::pair<std::int32_t, std::int32_t>, int> m_held; // (page, bound object) -> listeners
    std::size_t m_count = 0;
};

class KEventService final : public IJSEventService
{
public:
    explicit KEventService(KScriptCore& core) : m_core(core) {}
    IKJSExtentionApiEvent* classEventCenter(std::uint32_t classId) override;
    IKJSExtentionApiEvent* newInstanceEventCenter() override;
    void releaseInstanceEventCenter(IKJSExtentionApiEvent* center) override;

    void dropPage(std::int32_t browserId);
    bool holdsRecord(std::int32_t browserId, std::int32_t record) const;
    std::size_t instanceCenterCount() const { return m_instanceCenters.size(); }

private:
    KScriptCore& m_core;
    std::map<std::uint32_t, std::unique_ptr<KEventCenter>> m_classCenters;
    std::list<std::unique_ptr<KEventCenter>> m_instanceCenters;
};

class KCallbackInvoker final : public IJSCallbackInvoker
{
public:
    explicit KCallbackInvoker(KScriptCore& core) : m_core(core) {}
    HRESULT invoke(const CallerContext* caller, const KJSVariant* function, const KJSVariantList* args,
                   std::uint32_t flags) override;

private:
    KScriptCore& m_core;
};

class KCoreObject final : public IJSCoreObject
{
public:
    KCoreObject();
    std::int64_t startTime() override { return m_start; }
    std::int64_t readyTime() override { return m_ready; }
    void markReady();

private:
    std::int64_t m_start;
    std::int64_t m_ready = 0;
};

} // namespace dorodaz
