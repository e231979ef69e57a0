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
    m_group.budget = m_info.budgetId ? m_info.budgetId : id;
    markTiming(Timing::Creating);
}

void KScriptPage::markTiming(Timing point, std::int64_t msecs)
{
    m_timing[std::size_t(point)] = msecs < 0 ? QDateTime::currentMSecsSinceEpoch() : msecs;
}

KScriptPage::~KScriptPage()
{
    m_core.countPending(budgetId(), -m_pendingBytes, true);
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
    if (m_writingItem)
        ++m_namedRecords;
    if (const auto it = m_recordOf.find(object); it != m_recordOf.end()) {
        if (m_writingItem)
            m_records.at(it->second).lastItem = m_writingItem;
        return it->second;
    }
    MemberTable published;
    const CallerContext caller = context();
    if (FAILED(object->registerMembers(&caller, &published)))
        return 0;
    const std::int32_t id = m_nextRecord++;
    m_records.emplace(id, Record{ComPtr<IJSExtentionObject>(object), std::move(published.entries), m_writingItem});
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
    // Items up to this one have run; the page acknowledges before it asks for anything.
    const std::uint64_t ran = m_items.empty() ? m_nextNumber - 1 : m_items.front().number - 1;
    for (const std::int32_t id : ids) {
        Record* r = record(id);
        if (!r || r->lastItem > ran || m_core.events().holdsRecord(m_id, id))
            continue;
        m_recordOf.erase(r->object.get());
        const ComPtr<IJSExtentionObject> keep = std::move(r->object);
        m_records.erase(id); // the object may be destroyed when `keep` goes
    }
}

ComPtr<IJSFunction> KScriptPage::function(std::int32_t fnId)
{
    // The page passed the function again before it ran the drop, so it still knows the id: the
    // drop becomes an item that does nothing. Every later message carries that item from here,
    // and the page runs it before any earlier post of the drop reaches it.
    if (const auto drop = m_drops.find(fnId); drop != m_drops.end()) {
        m_items[std::size_t(drop->second - m_items.front().number)].text = "0";
        m_drops.erase(drop);
    }
    if (const auto it = m_functions.find(fnId); it != m_functions.end())
        return ComPtr<IJSFunction>(it->second);
    auto* function = new KScriptFunction(m_core, context(), fnId);
    m_functions.emplace(fnId, function);
    return ComPtr<IJSFunction>::adopt(function);
}

void KScriptPage::functionGone(std::int32_t fnId)
{
    m_functions.erase(fnId);
    // Behind every call of the function already sent; it travels with the next message.
    m_drops[fnId] = m_nextNumber;
    enqueue("[\"d\"," + QByteArray::number(fnId) + ']', false);
}

std::int32_t KScriptPage::keepBytes(QByteArray bytes)
{
    const std::int32_t id = m_nextBytes++;
    m_bytes.emplace(id, std::move(bytes));
    return id;
}

std::optional<QByteArray> KScriptPage::takeBytes(std::int32_t id, qint64 offset, qint64 most)
{
    const auto it = m_bytes.find(id);
    if (it == m_bytes.end() || offset < 0 || offset >= it->second.size())
        return std::nullopt;
    const qint64 length = std::min(most, qint64(it->second.size()) - offset);
    // A view, not a copy: the block outlives the piece's use unless this is the last piece.
    QByteArray piece = QByteArray::fromRawData(it->second.constData() + offset, int(length));
    if (offset + length == it->second.size()) {
        piece = QByteArray(piece.constData(), piece.size());
        m_bytes.erase(it);
    }
    return piece;
}

std::optional<std::int32_t> KScriptPage::functionId(IUnknown* object) const
{
    for (const auto& [fnId, function] : m_functions)
        if (static_cast<IUnknown*>(static_cast<IJSFunction*>(function)) == object)
            return fnId;
    return std::nullopt;
}

void KScriptPage::enqueue(QByteArray item, bool post)
{
    Item whole{0, std::move(item)};
    enqueue(std::move(whole), post);
}

void KScriptPage::enqueue(Item item, bool post)
{
    item.number = m_nextNumber++;
    item.counted = item.size();
    // Arguments shared with the call before are counted once, with the last call that holds them,
    // which is acknowledged last.
    if (item.call && !m_items.empty() && m_items.back().call && !item.arguments.isEmpty() &&
        m_items.back().arguments.constData() == item.arguments.constData()) {
        m_items.back().counted -= item.arguments.size();
        m_pendingBytes -= item.arguments.size();
        m_core.countPending(budgetId(), -item.arguments.size());
    }
    m_pendingBytes += item.counted;
    m_core.countPending(budgetId(), item.counted);
    m_items.push_back(std::move(item));
    if (post && !m_core.isHandling(m_id))
        postRest(); // else it rides with the next message
}

void KScriptPage::forget(const Item& item)
{
    m_pendingBytes -= item.counted;
    m_core.countPending(budgetId(), -item.counted);
}

HRESULT KScriptPage::roomFor(qsizetype bytes) const
{
    if (bytes > m_core.mostAnswer())
        return E_INVALIDARG;
    const qsizetype pending = m_core.pendingOf(budgetId());
    if (bytes > KScriptCore::kSmallItem && pending > 0 && pending + bytes > m_core.mostPending())
        return E_OUTOFMEMORY;
    return S_OK;
}

void KScriptPage::Item::writeTo(QByteArray& out) const
{
    out += text;
    if (call) {
        out += arguments;
        out += "]]";
    }
}

void KScriptPage::postRest()
{
    if (!m_transport)
        return;
    if (m_transport->postsInBatches())
        m_transport->postSoon();
    else
        postUnsent();
}

void KScriptPage::postUnsent()
{
    // A post carries what no message carried yet; what an earlier one carried is on its way
    // ahead of it, or has run.
    while (m_transport && m_handedOut + 1 != m_nextNumber) {
        const auto first = m_items.end() - std::ptrdiff_t(m_nextNumber - 1 - m_handedOut);
        QByteArray message = QByteArrayLiteral("{");
        writeItems(message, first, m_core.mostWaiting(), true);
        // Much waits: the page acknowledges this post as soon as it ran it, so that the bytes it
        // ran are let go and what comes next finds room.
        if (m_core.pendingOf(budgetId()) > m_core.mostWaiting())
            message += ",\"k\":1";
        message += '}';
        m_transport->post(message);
        if (m_transport->postsInBatches()) {
            if (m_handedOut + 1 != m_nextNumber)
                m_transport->postSoon();
            return;
        }
    }
}

namespace {

// Marks what the codec writes as part of the item of this number.
class ItemScope
{
public:
    ItemScope(std::uint64_t& writing, std::uint64_t number) : m_writing(writing) { m_writing = number; }
    ~ItemScope() { m_writing = 0; }
    ItemScope(const ItemScope&) = delete;
    ItemScope& operator=(const ItemScope&) = delete;

private:
    std::uint64_t& m_writing;
};

} // namespace

HRESULT KScriptPage::callFunction(std::int32_t fnId, const KJSVariantList* args)
{
    // ["c",id,[arguments]]: the arguments in a buffer large enough for a short answer's envelope.
    Item item{0, {}, {}, true};
    item.text.reserve(24);
    item.text += "[\"c\",";
    codec::appendInteger(item.text, fnId);
    item.text += ",[";
    QByteArray* shared = m_core.sharedArguments(args, m_id);
    if (shared && !shared->isNull()) {
        item.arguments = *shared;
    } else if (args) {
        item.arguments.reserve(256);
        const std::uint64_t named = m_namedRecords;
        const ItemScope scope(m_writingItem, m_nextNumber);
        for (std::size_t i = 0; i < args->size(); ++i) {
            if (i)
                item.arguments += ',';
            codec::encode(item.arguments, *this, (*args)[i]);
        }
        // What names a bound object marks it as named by this item alone, so it is written anew
        // for each call.
        if (shared && named == m_namedRecords)
            *shared = item.arguments;
    }
    // Shared arguments count once, with the calls that share them.
    const bool sharing = shared && !m_items.empty() && m_items.back().call &&
                         m_items.back().arguments.constData() == item.arguments.constData();
    if (item.size() > m_core.mostAnswer())
        return E_INVALIDARG;
    if (const HRESULT room = roomFor(sharing ? item.text.size() + 2 : item.size()); FAILED(room))
        return room;
    enqueue(std::move(item), true);
    return S_OK;
}

void KScriptPage::fulfil(std::uint64_t promise, const KJSVariant& value)
{
    QByteArray outcome = "true,";
    {
        const ItemScope scope(m_writingItem, m_nextNumber);
        codec::encode(outcome, *this, value);
    }
    if (const HRESULT room = roomFor(outcome.size()); FAILED(room))
        return reject(promise, room == E_INVALIDARG ? m_core.tooLarge(outcome.size()) : m_core.tooMuchPending());
    settle(promise, outcome);
}

void KScriptPage::reject(std::uint64_t promise, const QString& message)
{
    settle(promise, "false," + codec::toAscii(message));
}

void KScriptPage::settle(std::uint64_t promise, const QByteArray& outcome)
{
    // The id as the page's numbers read it.
    enqueue("[\"s\"," + codec::toAscii(double(promise)) + ',' + outcome + ']');
}

void KScriptPage::acknowledge(std::optional<double> ran, std::optional<double> received)
{
    // Nothing that was never handed out counts as run or received, whatever the page says.
    const double handedOut = double(m_handedOut);
    const auto upTo = [&](double number) {
        return number < handedOut ? (number > 0 ? std::uint64_t(number) : 0) : m_handedOut;
    };
    const std::uint64_t last = ran ? upTo(*ran) : m_handedOut;
    m_held = std::max(last, received ? upTo(*received) : 0);
    while (!m_items.empty() && m_items.front().number <= last) {
        forget(m_items.front());
        m_items.pop_front();
    }
    for (auto it = m_drops.begin(); it != m_drops.end();)
        it = it->second <= last ? m_drops.erase(it) : std::next(it);
}

void KScriptPage::takeQueued(QByteArray& message, std::uint64_t firstOfCall, bool fetching)
{
    // What the page holds waits there to run: carried again, it would only be skipped, and a page
    // that calls in a loop from a callback while many items wait would get them all each time.
    const std::uint64_t held =
        m_items.empty() || m_held < m_items.front().number ? 0 : m_held - m_items.front().number + 1;
    if (held >= m_items.size())
        return;
    // The first of the call's own items rides whatever its size, so that its callbacks run before
    // it returns, unless the answer would pass the bound; so does the first of what a page fetches,
    // which nothing else would bring it.
    const auto first = m_items.begin() + std::ptrdiff_t(held);
    const bool own =
        (fetching || first->number >= firstOfCall) && message.size() + first->size() <= m_core.mostAnswer();
    if (writeItems(message, first, m_core.mostWaiting(), own)) {
        message += ",\"f\":";
        codec::appendInteger(message, std::int64_t(firstOfCall));
    }
    if (m_handedOut + 1 != m_nextNumber)
        postRest();
}

bool KScriptPage::writeItems(QByteArray& message, const std::deque<Item>::const_iterator& first, qsizetype budget,
                             bool atLeastOne)
{
    // A call that shares the arguments of the call before it in the message is written as
    // ["c",id,1], and the page takes them from that one.
    const auto sharesWithPrevious = [&first](const std::deque<Item>::const_iterator& it) {
        if (it == first || !it->call || it->arguments.isEmpty())
            return false;
        const Item& before = *std::prev(it);
        return before.call && before.arguments.constData() == it->arguments.constData();
    };
    // A first item larger than the budget rides alone, but for the calls that share its arguments.
    auto end = first;
    bool alone = false;
    for (qsizetype size = 0; end != m_items.end(); ++end) {
        const bool shared = sharesWithPrevious(end);
        const qsizetype cost = (shared ? end->text.size() + 2 : end->size()) + 1;
        if (end == first && atLeastOne && cost > budget) {
            alone = true;
            continue;
        }
        if (alone && !shared)
            break;
        size += cost;
        if (size > budget && !(atLeastOne && end == first))
            break;
    }
    if (end == first)
        return false;
    // The whole message in one block: its items, and room for the numbers and brackets around.
    qsizetype length = 64;
    for (auto it = first; it != end; ++it)
        length += (sharesWithPrevious(it) ? it->text.size() + 2 : it->size()) + 1;
    message.reserve(int(message.size() + length));
    if (!message.endsWith('{'))
        message += ',';
    message += "\"n\":";
    codec::appendInteger(message, std::int64_t(first->number));
    message += ",\"q\":[";
    for (auto it = first; it != end; ++it) {
        if (it != first)
            message += ',';
        if (sharesWithPrevious(it)) {
            message.append(it->text.constData(), it->text.size() - 1); // without its "["
            message += "1]";
        } else {
            it->writeTo(message);
        }
    }
    message += ']';
    m_handedOut = std::max(m_handedOut, std::prev(end)->number);
    return true;
}

HRESULT KScriptFunction::call(const KJSVariantList* args)
{
    KScriptPage* page = m_detached ? nullptr : m_core.page(m_owner.browserId);
    if (!page)
        return E_FAIL;
    return page->callFunction(m_fnId, args);
}

KScriptFunction::~KScriptFunction()
{
    if (KScriptPage* page = m_detached ? nullptr : m_core.page(m_owner.browserId))
        page->functionGone(m_fnId);
}

} // namespace dorodaz
