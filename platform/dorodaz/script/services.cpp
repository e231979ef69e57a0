#include "dorodaz/script/services.h"

#include "dorodaz/script/codec.h"
#include "dorodaz/script/page.h"
#include "values/conversions.h"
#include "values/kjsonvalue.h"

#include <QDateTime>
#include <QThreadPool>

#include <algorithm>
#include <utility>

namespace dorodaz {

// Object manager ----------------------------------------------------------------------------

HRESULT KObjectManager::bindObject(IJSExtentionObject* object, KJSVariant* out, const void* creationArg, int)
{
    if (!object || !out)
        return E_POINTER;
    object->setCreationArg(creationArg);
    object->initialize();
    // The caller's reference passes to the value; the page that receives it takes its own.
    *out = KJSVariant::adoptUnknown(object);
    return S_OK;
}

HRESULT KObjectManager::returnResult(const CallerContext*, KJSVariant* result, void* out)
{
    if (!result || !out)
        return E_POINTER;
    auto* target = static_cast<KJSVariant*>(out);
    if (target != result)
        *target = std::move(*result);
    return S_OK;
}

HRESULT KObjectManager::buildMemberTable(MemberList* list, MemberTable* table)
{
    if (!list || !table)
        return E_POINTER;
    table->entries = list->entries;
    for (std::size_t i = 0; i < table->entries.size(); ++i)
        table->entries[i].id = std::uint32_t(i);
    return S_OK;
}

HRESULT KObjectManager::publishMemberTable(MemberTable* table, void* out)
{
    if (!table || !out)
        return E_POINTER;
    *static_cast<MemberTable*>(out) = *table;
    return S_OK;
}

const MemberEntry* KObjectManager::findMember(MemberTable* table, std::uint32_t id, MemberKind kind)
{
    if (!table || id >= table->entries.size())
        return nullptr;
    const MemberEntry& entry = table->entries[id];
    return entry.kind == kind ? &entry : nullptr;
}

HRESULT KObjectManager::registerMember(MemberList* list, const char16_t* name, MemberKind kind, std::uint32_t flags,
                                       std::uint32_t returnType, MemberCallback callback, std::uint32_t paramCount,
                                       const MemberParamDesc* params)
{
    if (!list || !name || !callback)
        return E_INVALIDARG;
    MemberEntry entry{std::uint32_t(list->entries.size()), name, kind, flags, returnType, callback, {}};
    for (std::uint32_t i = 0; i < paramCount; ++i)
        entry.params.push_back({params[i].type, params[i].attribute, params[i].name ? params[i].name : u""});
    list->entries.push_back(std::move(entry));
    return S_OK;
}

// Promises ----------------------------------------------------------------------------------

namespace {
// The flag of the long task this thread runs, while it runs one.
thread_local const std::atomic<bool>* t_abandoned = nullptr;
} // namespace

bool longTaskAbandoned() { return t_abandoned && t_abandoned->load(std::memory_order_relaxed); }

KPromiseService::KPromiseService(KScriptCore& core) : m_core(core) { m_longPool.setMaxThreadCount(kLongThreads); }

KPromiseService::~KPromiseService()
{
    // Nobody waits for long work any more: what has not started never does, and what runs
    // stops where it looks.
    for (auto& [key, work] : m_long)
        for (const LongTask& task : work.running)
            task.abandoned->store(true);
    m_long.clear();
    m_longPool.clear();
    m_longPool.waitForDone();
    // A task still running would settle into a service that is gone.
    QThreadPool::globalInstance()->waitForDone();
}

PromiseHandle KPromiseService::createPromise(const CallerContext* caller, KJSVariant* result)
{
    if (!caller || !result || !m_core.page(caller->browserId))
        return nullptr;
    const std::uint64_t id = m_next++;
    m_pending.emplace(id, caller->browserId);
    *result = KJSVariant::adoptUnknown(new KPromise(id));
    return reinterpret_cast<PromiseHandle>(id);
}

void KPromiseService::start(QThreadPool& pool, PromiseHandle handle, int state, PromiseTask task,
                            std::shared_ptr<std::atomic<bool>> abandoned, std::function<void()> done)
{
    pool.start([this, handle, state, task = std::move(task), abandoned = std::move(abandoned), done = std::move(done)] {
        KJSVariant value;
        QString error;
        t_abandoned = abandoned.get();
        try {
            task(value, error);
        } catch (const std::exception& e) {
            error = QStringLiteral("internal error: %1").arg(QString::fromUtf8(e.what()));
        } catch (...) {
            error = QStringLiteral("internal error");
        }
        t_abandoned = nullptr;
        QMetaObject::invokeMethod(
            this,
            [this, handle, state, value = std::move(value), error, done] {
                if (state == Reject || !error.isEmpty())
                    reject(handle, error);
                else
                    resolve(handle, value);
                if (done)
                    done();
            },
            Qt::QueuedConnection);
    });
}

HRESULT KPromiseService::settleNow(int state, const CallerContext* caller, PromiseTask task, KJSVariant* result)
{
    PromiseHandle handle = createPromise(caller, result);
    if (!handle)
        return E_FAIL;
    start(*QThreadPool::globalInstance(), handle, state, std::move(task), nullptr, nullptr);
    return S_OK;
}

HRESULT KPromiseService::runTask(const CallerContext* caller, PromiseTask task, KJSVariant* result)
{
    return settleNow(Resolve, caller, std::move(task), result);
}

HRESULT KPromiseService::runLongTask(const CallerContext* caller, PromiseTask task, KJSVariant* result)
{
    PromiseHandle handle = createPromise(caller, result);
    if (!handle)
        return E_FAIL;
    startLong(longWorkKey(*caller), LongTask{caller->browserId, handle, std::move(task)});
    return S_OK;
}

HRESULT KPromiseService::runLongWork(const CallerContext* caller, std::function<void()> work,
                                     std::function<void(bool heard)> done)
{
    if (!caller || !work || !done || !m_core.page(caller->browserId))
        return E_FAIL;
    LongTask task{caller->browserId};
    task.work = std::move(work);
    task.done = std::move(done);
    startLong(longWorkKey(*caller), std::move(task));
    return S_OK;
}

void KPromiseService::startLong(LongWorkKey key, LongTask task)
{
    LongWork& work = m_long[key];
    if (int(work.running.size()) >= kLongTasksOfPage) {
        work.waiting.push_back(std::move(task));
        return;
    }
    const std::shared_ptr<std::atomic<bool>> abandoned = task.abandoned;
    if (task.work) {
        m_longPool.start([this, key, abandoned, run = std::exchange(task.work, {}), done = task.done] {
            t_abandoned = abandoned.get();
            run();
            t_abandoned = nullptr;
            QMetaObject::invokeMethod(
                this,
                [this, key, abandoned, done] {
                    done(!abandoned->load());
                    endLong(key, abandoned);
                },
                Qt::QueuedConnection);
        });
    } else {
        start(m_longPool, task.handle, Resolve, std::exchange(task.task, {}), abandoned,
              [this, key, abandoned] { endLong(key, abandoned); });
    }
    work.running.push_back(std::move(task));
}

void KPromiseService::endLong(LongWorkKey key, const std::shared_ptr<std::atomic<bool>>& abandoned)
{
    const auto it = m_long.find(key);
    if (it == m_long.end())
        return;
    LongWork& work = it->second;
    work.running.remove_if([&abandoned](const LongTask& task) { return task.abandoned == abandoned; });
    if (!work.waiting.empty()) {
        LongTask next = std::move(work.waiting.front());
        work.waiting.pop_front();
        startLong(key, std::move(next));
    } else if (work.running.empty()) {
        m_long.erase(it);
    }
}

KScriptPage* KPromiseService::take(PromiseHandle promise, std::uint64_t& id)
{
    id = reinterpret_cast<std::uint64_t>(promise);
    const auto it = m_pending.find(id);
    if (it == m_pending.end())
        return nullptr;
    const std::int32_t browserId = it->second;
    m_pending.erase(it);
    return m_core.page(browserId);
}

void KPromiseService::resolve(PromiseHandle promise, const KJSVariant& value)
{
    std::uint64_t id = 0;
    if (KScriptPage* page = take(promise, id))
        page->fulfil(id, value);
}

void KPromiseService::reject(PromiseHandle promise, const QString& message)
{
    std::uint64_t id = 0;
    if (KScriptPage* page = take(promise, id))
        page->reject(id, message);
}

void KPromiseService::dropPage(std::int32_t browserId)
{
    std::erase_if(m_pending, [browserId](const auto& p) { return p.second == browserId; });
    // The page's long work that waits never starts; what runs stops where it looks, and counts
    // until it has.
    const auto ofPage = [browserId](const LongTask& task) { return task.browserId == browserId; };
    for (auto it = m_long.begin(); it != m_long.end();) {
        LongWork& work = it->second;
        // Work that never starts still hears of it, on a later turn, once the page has gone.
        for (const LongTask& task : work.waiting)
            if (ofPage(task) && task.done)
                QMetaObject::invokeMethod(
                    this, [done = task.done] { done(false); }, Qt::QueuedConnection);
        std::erase_if(work.waiting, ofPage);
        for (const LongTask& task : work.running)
            if (ofPage(task))
                task.abandoned->store(true);
        it = work.running.empty() && work.waiting.empty() ? m_long.erase(it) : std::next(it);
    }
}

// Events ------------------------------------------------------------------------------------

HRESULT KEventCenter::addEventListener(const QString& eventName, const CallerContext* caller,
                                       const KJSVariant* callback, void*)
{
    if (!caller || !callback)
        return E_POINTER;
    auto function = ComPtr<IJSFunction>::query(callback->unknown(), IID_IJSFunction);
    if (!function)
        return E_INVALIDARG;
    Event& event = m_events[eventName];
    const std::pair key{caller->browserId, function.get()};
    const auto [from, to] = event.byFunction.equal_range(key);
    if (std::any_of(from, to, [&](const auto& entry) { return entry.second->caller == *caller; }))
        return S_OK;
    const std::int32_t record = m_core.currentRecord();
    const auto added = event.inOrder.insert(event.inOrder.end(), {*caller, std::move(function), record});
    event.byFunction.emplace(key, added);
    ++m_held[{caller->browserId, record}];
    ++m_count;
    return S_OK;
}

void KEventCenter::erase(Event& event, std::list<Listener>::iterator listener)
{
    const std::pair held{listener->caller.browserId, listener->record};
    if (--m_held[held] <= 0)
        m_held.erase(held);
    --m_count;
    event.inOrder.erase(listener);
}

void KEventCenter::eraseOfPage(Event& event, std::int32_t browserId)
{
    std::erase_if(event.byFunction, [browserId](const auto& entry) { return entry.first.first == browserId; });
    for (auto listener = event.inOrder.begin(); listener != event.inOrder.end();)
        if (listener->caller.browserId == browserId)
            erase(event, listener++);
        else
            ++listener;
}

HRESULT KEventCenter::removeEventListener(const QString& eventName, const CallerContext* caller,
                                          const KJSVariant* callback, void*)
{
    if (!caller || !callback)
        return E_POINTER;
    // Without a callback every listener of this page for the event goes.
    const auto function = ComPtr<IJSFunction>::query(callback->unknown(), IID_IJSFunction);
    if (!function && !callback->isNullOrEmpty())
        return E_INVALIDARG;
    const auto it = m_events.find(eventName);
    if (it == m_events.end())
        return S_OK;
    Event& event = it->second;
    if (function) {
        const auto [from, to] = event.byFunction.equal_range({caller->browserId, function.get()});
        for (auto entry = from; entry != to; ++entry)
            erase(event, entry->second);
        event.byFunction.erase(from, to);
    } else {
        eraseOfPage(event, caller->browserId);
    }
    if (event.inOrder.empty())
        m_events.erase(it);
    return S_OK;
}

HRESULT KEventCenter::dispatchEvent(const QString& eventName, const CallerContext* target, const KJSVariantList* args)
{
    if (!target)
        return E_POINTER;
    const auto it = m_events.find(eventName);
    if (it == m_events.end())
        return S_OK;
    // A listener may add or remove listeners while it runs; call the ones present now.
    std::vector<ComPtr<IJSFunction>> callbacks;
    for (const Listener& l : it->second.inOrder)
        if (target->isAllPages() || l.caller.browserId == target->browserId)
            callbacks.push_back(l.callback);
    const KJSVariantList none;
    const KJSVariantList* given = args ? args : &none;
    // The arguments are written once for each page that listens, whatever its listeners.
    const KScriptCore::SharedArguments shared(m_core, given);
    HRESULT outcome = S_OK;
    for (const auto& callback : callbacks) {
        // One refused for its size does not keep the event from the others.
        if (const HRESULT hr = callback->call(given); hr == E_OUTOFMEMORY || hr == E_INVALIDARG)
            outcome = hr;
    }
    return outcome;
}

HRESULT KEventCenter::getAllEventInfo(KJSVariant* result)
{
    if (!result)
        return E_POINTER;
    KJSVariantList items;
    for (const auto& [name, event] : m_events) {
        auto info = makeJsonObject();
        info->setString(QStringLiteral("eventName"), name);
        info->setInt(QStringLiteral("listenerCount"), int(event.inOrder.size()));
        items.push_back(KJSVariant::adoptUnknown(static_cast<IJSONValue*>(info.detach())));
    }
    *result = makeArrayVariant(items);
    return S_OK;
}

void KEventCenter::dropPage(std::int32_t browserId)
{
    for (auto it = m_events.begin(); it != m_events.end();) {
        eraseOfPage(it->second, browserId);
        it = it->second.inOrder.empty() ? m_events.erase(it) : std::next(it);
    }
}

bool KEventCenter::heldBy(std::int32_t browserId, std::int32_t record) const
{
    return m_held.count({browserId, record}) != 0;
}

IKJSExtentionApiEvent* KEventService::classEventCenter(std::uint32_t classId)
{
    auto& center = m_classCenters[classId];
    if (!center)
        center = std::make_unique<KEventCenter>(m_core);
    return center.get();
}

IKJSExtentionApiEvent* KEventService::newInstanceEventCenter()
{
    return m_instanceCenters.emplace_back(std::make_unique<KEventCenter>(m_core)).get();
}

void KEventService::releaseInstanceEventCenter(IKJSExtentionApiEvent* center)
{
    m_instanceCenters.remove_if([center](const auto& c) { return c.get() == center; });
}

void KEventService::dropPage(std::int32_t browserId)
{
    for (auto& [id, center] : m_classCenters)
        center->dropPage(browserId);
    for (auto& center : m_instanceCenters)
        center->dropPage(browserId);
}

bool KEventService::holdsRecord(std::int32_t browserId, std::int32_t record) const
{
    return std::any_of(m_instanceCenters.begin(), m_instanceCenters.end(),
                       [&](const auto& c) { return c->heldBy(browserId, record); });
}

// Callbacks ---------------------------------------------------------------------------------

HRESULT KCallbackInvoker::invoke(const CallerContext* caller, const KJSVariant* function, const KJSVariantList* args,
                                 std::uint32_t)
{
    if (!caller || !function || !m_core.page(caller->browserId))
        return E_FAIL;
    const auto callback = ComPtr<IJSFunction>::query(function->unknown(), IID_IJSFunction);
    if (!callback)
        return E_INVALIDARG;
    const KJSVariantList none;
    return callback->call(args ? args : &none);
}

KCoreObject::KCoreObject() : m_start(QDateTime::currentMSecsSinceEpoch()) {}
void KCoreObject::markReady() { m_ready = QDateTime::currentMSecsSinceEpoch(); }

} // namespace dorodaz
