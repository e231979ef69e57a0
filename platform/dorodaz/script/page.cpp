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

std::int32_t KScriptPage::recordFor(IJSExtentionObject* object, QJsonObject& described)
{
    std::int32_t id = 0;
    if (const auto it = m_recordOf.find(object); it != m_recordOf.end()) {
        id = it->second;
    } else {
        MemberTable published;
        const CallerContext caller = context();
        if (FAILED(object->registerMembers(&caller, &published)))
            return 0;
        id = m_nextRecord++;
        m_records.emplace(id, Record{ComPtr<IJSExtentionObject>(object), std::move(published.entries)});
        m_recordOf.emplace(object, id);
    }
    QJsonArray members;
    for (const MemberEntry& entry : m_records.at(id).members)
        members.append(QJsonArray{QString::fromStdU16String(entry.name), int(entry.kind), int(entry.id)});
    described.insert(QStringLiteral("id"), id);
    described.insert(QStringLiteral("m"), members);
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

void KScriptPage::release(const QJsonArray& ids)
{
    for (const QJsonValue& value : ids) {
        const std::int32_t id = value.toInt();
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

void KScriptPage::enqueue(const QJsonArray& item)
{
    m_queue.append(item);
    if (m_core.isHandling(m_id) || !m_transport)
        return; // rides back with the answer
    QJsonObject message;
    takeQueued(message);
    m_transport->post(codec::toAscii(message));
}

void KScriptPage::callFunction(std::int32_t fnId, const QJsonArray& args)
{
    enqueue(QJsonArray{QStringLiteral("c"), fnId, args});
}

void KScriptPage::settle(std::uint64_t promise, bool fulfilled, QJsonValue value)
{
    enqueue(QJsonArray{QStringLiteral("s"), double(promise), fulfilled, std::move(value)});
}

void KScriptPage::takeQueued(QJsonObject& message)
{
    if (!m_queue.isEmpty())
        message.insert(QStringLiteral("q"), std::exchange(m_queue, {}));
    if (!m_dropped.empty()) {
        QJsonArray dropped;
        for (std::int32_t id : m_dropped)
            dropped.append(id);
        m_dropped.clear();
        message.insert(QStringLiteral("drop"), dropped);
    }
}

HRESULT KScriptFunction::call(const KJSVariantList* args)
{
    KScriptPage* page = m_detached ? nullptr : m_core.page(m_owner.browserId);
    if (!page)
        return E_FAIL;
    QJsonArray encoded;
    if (args)
        for (const KJSVariant& arg : *args)
            encoded.append(codec::encode(*page, arg));
    page->callFunction(m_fnId, encoded);
    return S_OK;
}

KScriptFunction::~KScriptFunction()
{
    if (KScriptPage* page = m_detached ? nullptr : m_core.page(m_owner.browserId))
        page->functionGone(m_fnId);
}

} // namespace dorodaz
