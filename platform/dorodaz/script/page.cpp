#include "dorodaz/script/page.h"

#include "dorodaz/script/codec.h"
#include "dorodaz/script/services.h"

#include <QCoreApplication>
#include <QDateTime>

namespace dorodaz {

KScriptPage::KScriptPage(KScriptCore& core, std::int32_t id, PageInfo info, IPageTransport* transport)
    : m_core(core), m_id(id), m_info(std::move(info)), m_transport(transport)
{
    m_group.name = m_info.pluginName;
    markTiming(Timing::Creating);
}

void KScriptPage::markTiming(Timing point, std::int64_t msecs)
{
    m_timing[std::size_t(point)] = msecs < 0 ? QDateTime::currentMSecsSinceEpoch() : msecs;
}

KScriptPage::~KScriptPage()
{
    detachFunctions();
    // Objects go last: releasing one may run native code that looks for this page.
    auto records = std::move(m_records);
    m_recordOf.clear();
    records.clear();
}

void KScriptPage::detachFunctions()
{
    for (auto& [fnId, function] : m_functions)
        function->detach();
    m_functions.clear();
}

IJSBrowsersGroup* KScriptPage::browsersGroup() { return &m_group; }

std::int64_t KScriptPage::processId()
{
    return m_info.processId ? m_info.processId : QCoreApplication::applicationPid();
}

void KScriptPage::appId(QString* out)
{
    if (out)
        *out = m_info.appId;
}

std::int32_t KScriptPage::recordFor(IJSExtentionObject* object)
{
    if (const auto it = m_recordOf.find(object); it != m_recordOf.end())
        return it->second;
    MemberTable published;
    const CallerContext caller = context();
    if (FAILED(object->registerMembers(&caller, &published)))
        return 0;
    const std::int32_t id = m_nextRecord++;
    m_records.emplace(id, Record{ComPtr<IJSExtentionObject>(object), std::move(published.entries)});
    m_recordOf.emplace(object, id);
    return id;
}

KScriptPage::Record* KScriptPage::record(std::int32_t id)
{
    const auto it = m_records.find(id);
    return it == m_records.end() ? nullptr : &it->second;
}

IJSExtentionObject* KScriptPage::recordObject(std::int32_t id)
{
    Record* r = record(id);
    return r ? r->object.get() : nullptr;
}

void KScriptPage::release(const std::vector<std::int32_t>& ids)
{
    for (const std::int32_t id : ids) {
        Record* r = record(id);
        if (!r || m_core.events().holdsRecord(m_id, id))
            continue;
        m_recordOf.erase(r->object.get());
        const ComPtr<IJSExtentionObject> keep = std::move(r->object);
        m_records.erase(id); // the object may be destroyed when `keep` goes
    }
}

ComPtr<IJSFunction> KScriptPage::function(std::int32_t fnId)
{
    m_dropped.erase(fnId);
    if (const auto it = m_functions.find(fnId); it != m_functions.end())
        return ComPtr<IJSFunction>(it->second);
    auto* function = new KScriptFunction(m_core, context(), fnId);
    m_functions.emplace(fnId, function);
    return ComPtr<IJSFunction>::adopt(function);
}

void KScriptPage::functionGone(std::int32_t fnId)
{
    m_functions.erase(fnId);
    m_dropped.insert(fnId);
}

std::optional<std::int32_t> KScriptPage::functionId(IUnknown* object) const
{
    for (const auto& [fnId, function] : m_functions)
        if (static_cast<IUnknown*>(static_cast<IJSFunction*>(function)) == object)
            return fnId;
    return std::nullopt;
}

void KScriptPage::enqueue(const QByteArray& item)
{
    m_queue += ',';
    m_queue += item;
    if (m_core.isHandling(m_id) || !m_transport)
        return; // rides back with the answer
    QByteArray message = "{";
    takeQueued(message);
    message += '}';
    m_transport->post(message);
}

void KScriptPage::callFunction(std::int32_t fnId, const KJSVariantList* args)
{
    // ["c",id,[arguments]] written in one buffer, large enough for a short answer's envelope.
    QByteArray item;
    item.reserve(256);
    item += "[\"c\",";
    item += QByteArray::number(fnId);
    item += ",[";
    if (args)
        for (std::size_t i = 0; i < args->size(); ++i) {
            if (i)
                item += ',';
            codec::encode(item, *this, (*args)[i]);
        }
    item += "]]";
    enqueue(item);
}

void KScriptPage::settle(std::uint64_t promise, bool fulfilled, const QByteArray& value)
{
    // The id as the page's numbers read it.
    enqueue("[\"s\"," + codec::toAscii(double(promise)) + (fulfilled ? ",true," : ",false,") + value + ']');
}

void KScriptPage::takeQueued(QByteArray& message)
{
    const char* separator = message.endsWith('{') ? "" : ",";
    if (!m_queue.isEmpty()) {
        message += separator;
        message += "\"q\":[";
        message.append(m_queue.constData() + 1, m_queue.size() - 1); // without the first comma
        message += ']';
        m_queue.clear();
        separator = ",";
    }
    if (!m_dropped.empty()) {
        message += separator;
        message += "\"drop\":[";
        for (auto it = m_dropped.begin(); it != m_dropped.end(); ++it) {
            if (it != m_dropped.begin())
                message += ',';
            message += QByteArray::number(*it);
        }
        message += ']';
        m_dropped.clear();
    }
}

HRESULT KScriptFunction::call(const KJSVariantList* args)
{
    KScriptPage* page = m_detached ? nullptr : m_core.page(m_owner.browserId);
    if (!page)
        return E_FAIL;
    page->callFunction(m_fnId, args);
    return S_OK;
}

KScriptFunction::~KScriptFunction()
{
    if (KScriptPage* page = m_detached ? nullptr : m_core.page(m_owner.browserId))
        page->functionGone(m_fnId);
}

} // namespace dorodaz
