#include "dorodaz/script/scriptcore.h"

#include "dorodaz/script/codec.h"
#include "dorodaz/script/page.h"
#include "dorodaz/script/services.h"
#include "win32/launcher.h"

#include <QCoreApplication>
#include <QThread>

#include <array>
#include <optional>
#include <utility>

namespace dorodaz {

namespace {

ITBXJSCore* g_core = nullptr;

// Answers begun, to be closed once what queued up during the request has joined them.
QByteArray errorAnswer(const QString& message) { return "{\"e\":" + codec::toAscii(message); }
// The value follows, with room for a short one: a block small enough for the allocator's
// per-thread cache (1,032 bytes, the block's header included), which a larger one misses.
QByteArray valueAnswer()
{
    QByteArray answer;
    answer.reserve(1000);
    answer += "{\"v\":";
    return answer;
}

} // namespace

ITBXJSCore* GetTBXJSCore() { return g_core; }
void SetTBXJSCore(ITBXJSCore* core)
{
    g_core = core;
    // A program a page starts counts against the page's budget key while it runs. Calls run on
    // the thread of the application; a start from elsewhere is no page's.
    win32::setLaunchBudget([] {
        const CallerContext* caller =
            g_core && QThread::currentThread() == qApp->thread() ? g_core->currentCallerContext() : nullptr;
        return caller ? pageBudgetKey(*caller) : std::int64_t(0);
    });
}

std::int64_t pageBudgetKey(const CallerContext& caller)
{
    IJSBrowser* browser = g_core ? g_core->browser(caller.browserId) : nullptr;
    IJSBrowsersGroup* group = browser ? browser->browsersGroup() : nullptr;
    // Pages count from 1; a gone page's key is below every page's, and its own.
    return group ? group->budgetId() : -std::int64_t(caller.browserId);
}

struct KScriptCore::Services
{
    explicit Services(KScriptCore& core) : invoker(core) {}
    KClassRegistry classes;
    KCallbackInvoker invoker;
    KCoreObject coreObject;
};

// Marks a request of a page as running, so that what is sent to that page meanwhile rides back
// with the answer, and so that members can ask who called them.
class KScriptCore::CallScope
{
public:
    CallScope(KScriptCore& core, const CallerContext& caller, std::int32_t record) : m_core(core)
    {
        m_core.m_calls.push_back({caller, record});
    }
    ~CallScope() { m_core.m_calls.pop_back(); }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    KScriptCore& m_core;
};

KScriptCore::KScriptCore(QObject* parent)
    : QObject(parent), m_objects(std::make_unique<KObjectManager>()),
      m_promises(std::make_unique<KPromiseService>(*this)), m_events(std::make_unique<KEventService>(*this)),
      m_services(std::make_unique<Services>(*this))
{}

KScriptCore::~KScriptCore()
{
    if (g_core == this)
        g_core = nullptr;
    while (!m_pages.empty())
        closePage(m_pages.begin()->first);
}

void KScriptCore::setFactories(const QMap<QString, JsApiObjFactory>& factories)
{
    m_factories = factories;
    m_services->coreObject.markReady();
}

QStringList KScriptCore::objectNames() const { return m_factories.keys(); }

std::int32_t KScriptCore::openPage(const PageInfo& info, IPageTransport* transport)
{
    const std::int32_t id = m_nextBrowserId++;
    const auto& page = m_pages.emplace(id, std::make_unique<KScriptPage>(*this, id, info, transport)).first->second;
    page->markTiming(KScriptPage::Timing::Created);
    return id;
}

void KScriptCore::closePage(std::int32_t browserId)
{
    const auto it = m_pages.find(browserId);
    if (it == m_pages.end())
        return;
    // Out of the table first, so that nothing reaches the page while it is taken apart.
    std::unique_ptr<KScriptPage> page = std::move(it->second);
    m_pages.erase(it);
    // Its functions first: a listener dropped below may hold the last reference to one, which must
    // not look for a page that is no longer listed.
    page->detachFunctions();
    m_events->dropPage(browserId);
    m_promises->dropPage(browserId);
    page.reset();
    // A watcher may take itself off while it hears.
    for (IJSPageWatcher* watcher : std::vector(m_watchers))
        if (std::find(m_watchers.begin(), m_watchers.end(), watcher) != m_watchers.end())
            watcher->pageClosed(browserId);
}

void KScriptCore::watchPages(IJSPageWatcher* watcher)
{
    if (watcher && std::find(m_watchers.begin(), m_watchers.end(), watcher) == m_watchers.end())
        m_watchers.push_back(watcher);
}

void KScriptCore::unwatchPages(IJSPageWatcher* watcher) { std::erase(m_watchers, watcher); }

void KScriptCore::collectDropped()
{
    if (!m_calls.empty())
        m_calls.back().collect = true;
}

KScriptPage* KScriptCore::page(std::int32_t browserId) const
{
    const auto it = m_pages.find(browserId);
    return it == m_pages.end() ? nullptr : it->second.get();
}

bool KScriptCore::isHandling(std::int32_t browserId) const
{
    return std::any_of(m_calls.begin(), m_calls.end(),
                       [browserId](const Call& c) { return c.caller.browserId == browserId; });
}

std::int32_t KScriptCore::currentRecord() const { return m_calls.empty() ? 0 : m_calls.back().record; }

// The members of a request that the core reads, each the last of its name as QJsonObject keeps
// it, found in one pass over the request's members.
struct KScriptCore::Fields
{
    explicit Fields(const request::Document& request)
    {
        const std::pair<QLatin1String, const request::Value**> names[] = {
            {QLatin1String("op"), &op},     {QLatin1String("obj"), &obj}, {QLatin1String("m"), &m},
            {QLatin1String("args"), &args}, {QLatin1String("a"), &a},     {QLatin1String("r"), &r},
            {QLatin1String("name"), &name}, {QLatin1String("ids"), &ids}, {QLatin1String("id"), &id},
            {QLatin1String("at"), &at}};
        request.forEachValue(request.root(), [&](const request::Value& key, const request::Value& value) {
            for (const auto& [text, field] : names)
                if (request.isText(&key, text)) {
                    *field = &value;
                    break;
                }
        });
    }
    // A number the request gives, if it gives one.
    static std::optional<double> number(const request::Value* value)
    {
        return value && value->type == request::Value::Number ? std::optional(value->number) : std::nullopt;
    }

    const request::Value* op = nullptr;
    const request::Value* obj = nullptr;
    const request::Value* m = nullptr;
    const request::Value* args = nullptr;
    const request::Value* a = nullptr; // the last item the page ran
    const request::Value* r = nullptr; // the last item it received
    const request::Value* name = nullptr;
    const request::Value* ids = nullptr;
    const request::Value* id = nullptr;
    const request::Value* at = nullptr;
};

QByteArray KScriptCore::handleMessage(std::int32_t browserId, const QByteArray& message)
{
    KScriptPage* target = page(browserId);
    if (!target)
        return errorAnswer(QStringLiteral("the page is gone")) + '}';
    const std::uint64_t firstOfCall = target->nextNumber();
    request::Document request;
    QByteArray answer;
    bool fetching = false;
    if (request.read(message)) {
        const Fields fields(request);
        if (request.isText(fields.op, QLatin1String("bytes")))
            return bytes(*target, fields) + '}';
        target->dropBytes();
        target->acknowledge(Fields::number(fields.a), Fields::number(fields.r));
        fetching = request.isText(fields.op, QLatin1String("ack"));
        answer = dispatch(*target, request, fields);
        // The member ran; its value cannot cross.
        if (answer.size() > m_mostAnswer)
            answer = errorAnswer(tooLarge(answer.size()));
    } else {
        answer = errorAnswer(QStringLiteral("malformed request"));
    }
    // The page may have gone during the call (a member closed it).
    if (KScriptPage* still = page(browserId))
        still->takeQueued(answer, firstOfCall, fetching);
    answer += '}';
    return answer;
}

QByteArray KScriptCore::dispatch(KScriptPage& page, const request::Document& request, const Fields& fields)
{
    const request::Value* op = fields.op;
    if (request.isText(op, QLatin1String("call")))
        return call(page, request, fields, MemberKind::Method);
    if (request.isText(op, QLatin1String("get")))
        return call(page, request, fields, MemberKind::Getter);
    if (request.isText(op, QLatin1String("bind")))
        return bind(page, request.text(fields.name));
    if (request.isText(op, QLatin1String("ack")))
        return valueAnswer() + "null"; // only for the items it carries
    if (request.isText(op, QLatin1String("release"))) {
        std::vector<std::int32_t> ids;
        if (const request::Value* list = fields.ids)
            for (const std::uint32_t item : request.items(*list))
                ids.push_back(request::Document::toInt(&request.at(item), 0));
        page.release(ids);
        return valueAnswer() + "null";
    }
    return errorAnswer(QStringLiteral("unknown request"));
}

QByteArray KScriptCore::bind(KScriptPage& page, const QString& name)
{
    const JsApiObjFactory factory = m_factories.value(name);
    if (!factory)
        return errorAnswer(QStringLiteral("no object named %1").arg(name));
    const CallerContext caller = page.context();
    CallScope scope(*this, caller, 0);
    static const KJSVariant noArgument;
    KJSVariant object;
    if (FAILED(factory(&object, &noArgument)) || !object.unknown())
        return errorAnswer(QStringLiteral("ZuvEvazedazo.%1 could not be made").arg(name));
    QByteArray answer = valueAnswer();
    codec::encode(answer, page, object);
    return answer;
}

QByteArray KScriptCore::call(KScriptPage& page, const request::Document& request, const Fields& fields, MemberKind kind)
{
    const std::int32_t recordId = request::Document::toInt(fields.obj, 0);
    KScriptPage::Record* record = page.record(recordId);
    if (!record)
        return errorAnswer(QStringLiteral("unknown object"));
    const std::int32_t memberId = request::Document::toInt(fields.m, -1);
    const auto published = std::find_if(record->members.begin(), record->members.end(),
                                        [memberId](const MemberEntry& e) { return std::int32_t(e.id) == memberId; });
    if (published == record->members.end() || published->kind != kind)
        return errorAnswer(QStringLiteral("unknown member"));

    // A call's few arguments stay on the stack; more go in a list.
    std::array<KJSVariant, 4> few;
    KJSVariantList many;
    std::size_t count = 0;
    if (const request::Value* list = fields.args; list && list->type == request::Value::Array) {
        count = list->size;
        if (count > few.size())
            many.resize(count);
        KJSVariant* const into = count > few.size() ? many.data() : few.data();
        for (std::uint32_t item = request.indexOf(*list) + 1, n = 0; n < list->size;
             ++n, item = request.at(item).next) {
            QString error;
            if (!codec::decode(page, request, request.at(item), into[n], error))
                return errorAnswer(error);
        }
    }
    const MemberArgs margs{count, count > few.size() ? many.data() : few.data()};

    // Keep the object alive for the call: a member may make the page release it.
    const ComPtr<IJSExtentionObject> object = record->object;
    // The record, and with it the entry, may go during the call.
    const std::u16string memberName = published->name;
    const std::int32_t browserId = page.id();
    const CallerContext caller = page.context();
    KJSVariant result;
    KJSVariant out;
    HRESULT hr = S_OK;
    bool collect = false;
    {
        CallScope scope(*this, caller, recordId);
        if (kind == MemberKind::Method) {
            hr = object->callMember(&caller, std::uint32_t(memberId), &margs, &result, &out, nullptr);
        } else {
            hr = object->getMember(&caller, std::uint32_t(memberId), &out, &result, nullptr);
        }
        collect = m_calls.back().collect;
    }
    KScriptPage* still = this->page(browserId);
    if (!still)
        return errorAnswer(QStringLiteral("the page is gone"));
    if (FAILED(hr) && out.isEmpty())
        return errorAnswer(QStringLiteral("%1 failed (0x%2)")
                               .arg(QString::fromStdU16String(memberName), QString::number(std::uint32_t(hr), 16)));
    QByteArray answer = valueAnswer();
    codec::encode(answer, *still, out);
    if (collect)
        answer += ",\"g\":1"; // the bridge collects, once a turn of the page's event loop
    return answer;
}

QByteArray KScriptCore::bytes(KScriptPage& page, const Fields& fields)
{
    const std::optional<double> at = Fields::number(fields.at);
    const std::optional<QByteArray> piece =
        page.takeBytes(request::Document::toInt(fields.id, 0), at ? qint64(*at) : -1, codec::kBytesPiece);
    if (!piece)
        return errorAnswer(QStringLiteral("no such bytes"));
    QByteArray answer = "{\"v\":\"";
    answer += piece->toBase64();
    answer += '"';
    return answer;
}

QString KScriptCore::tooLarge(qsizetype bytes) const
{
    return QStringLiteral("the value is too large for the bridge: %1 bytes of JSON, at most %2")
        .arg(QString::number(bytes), QString::number(m_mostAnswer));
}

QString KScriptCore::tooMuchPending() const
{
    return QStringLiteral("too much is waiting to be delivered to the page: at most %1 bytes of JSON")
        .arg(QString::number(mostPending()));
}

qsizetype KScriptCore::pendingOf(std::int64_t budget) const
{
    const auto it = m_pending.find(budget);
    return it == m_pending.end() ? 0 : it->second;
}

void KScriptCore::countPending(std::int64_t budget, qsizetype bytes, bool last)
{
    const auto it = m_pending.try_emplace(budget, 0).first;
    it->second += bytes;
    if (it->second <= 0 && (last || it->second < 0))
        m_pending.erase(it);
}

KScriptCore::SharedArguments::SharedArguments(KScriptCore& core, const KJSVariantList* args)
    : m_core(core), m_args(args), m_outer(core.m_shared)
{
    m_core.m_shared = this;
}

KScriptCore::SharedArguments::~SharedArguments() { m_core.m_shared = m_outer; }

QByteArray* KScriptCore::sharedArguments(const KJSVariantList* args, std::int32_t browserId)
{
    if (!m_shared || !args || m_shared->m_args != args)
        return nullptr;
    return &m_shared->m_written[browserId];
}

IJSCoreObject* KScriptCore::coreObject() { return &m_services->coreObject; }
IJSCallbackInvoker* KScriptCore::callbackInvoker() { return &m_services->invoker; }
IJSPromiseService* KScriptCore::promiseService() { return m_promises.get(); }
IJSBrowser* KScriptCore::browser(std::int32_t browserId) { return page(browserId); }
IJSClassRegistry* KScriptCore::classRegistry() { return &m_services->classes; }
IJSEventService* KScriptCore::eventService() { return m_events.get(); }
IJSObjectManager* KScriptCore::objectManager() { return m_objects.get(); }

const CallerContext* KScriptCore::currentCallerContext() { return m_calls.empty() ? nullptr : &m_calls.back().caller; }

} // namespace dorodaz
