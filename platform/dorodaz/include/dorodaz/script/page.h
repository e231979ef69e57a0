#pragma once
// One page (a frame's script world) as the core sees it: its bound objects, the functions it
// passed in, and the stream of items going to it, whose contract docs/architecture.md states
// ("What the native side sends a page").

#include "dorodaz/script/scriptcore.h"
#include "values/comptr.h"
#include "values/kjcunknown.h"
#include "values/kjsvariant.h"

#include <QJsonArray>

#include <array>
#include <deque>
#include <optional>
#include <unordered_map>

namespace dorodaz {

class KScriptFunction;

class KScriptPage final : public IJSBrowser
{
public:
    KScriptPage(KScriptCore& core, std::int32_t id, PageInfo info, IPageTransport* transport);
    ~KScriptPage();

    std::int32_t id() const { return m_id; }
    // The page whose budgets this one's count with: itself unless it was opened as part of another.
    std::int64_t budgetId() const { return m_group.budget; }

    enum class Timing { Creating, Created, LoadStarted, DocumentReady, LoadFinished };
    // Records when the page reached a point, in milliseconds since the epoch (now by default).
    void markTiming(Timing point, std::int64_t msecs = -1);
    CallerContext context() const { return {m_id, m_info.viewId}; }

    // IJSBrowser
    IJSBrowsersGroup* browsersGroup() override;
    HWND windowHandle() override { return m_info.window; }
    const std::int64_t* timingRecord() override { return m_timing.data(); }
    std::int64_t processId() override;
    void appId(QString* out) override;

    struct Record
    {
        ComPtr<IJSExtentionObject> object;
        std::vector<MemberEntry> members; // as published to this page
        std::uint64_t lastItem = 0;       // the last item of the stream that names the object
    };
    // The id of a bound object's record, made on first sight; 0 when the object gives no members.
    std::int32_t recordFor(IJSExtentionObject* object);
    Record* record(std::int32_t id);
    IJSExtentionObject* recordObject(std::int32_t id);
    // The page let go of these objects. One stays while its event centre has listeners, or while an
    // item that names it has not run: the page makes the object again when it runs that item, and
    // lets go of it again when it drops it.
    void release(const std::vector<std::int32_t>& ids);

    // A byte block an answer names rather than carries: the page takes it in pieces at once, with
    // requests of their own, outside the stream. The blocks stay only until the page's next request
    // of another kind.
    std::int32_t keepBytes(QByteArray bytes);
    // The piece of a kept block from `offset` on, at most `most` bytes; nothing when the block or
    // the offset is not there. The block goes once its last piece is taken.
    std::optional<QByteArray> takeBytes(std::int32_t id, qint64 offset, qint64 most);
    void dropBytes() { m_bytes.clear(); }
    // Whether what the codec writes now goes into an item of the stream rather than an answer.
    bool writingItem() const { return m_writingItem != 0; }

    // One native object per function the page passed in, while somebody holds it.
    ComPtr<IJSFunction> function(std::int32_t fnId);
    // Cuts the page's functions off from it; they fail from now on and never look for it again.
    void detachFunctions();
    void functionGone(std::int32_t fnId);
    std::optional<std::int32_t> functionId(IUnknown* object) const;

    // What goes to the page: with the answer while one of its requests runs, else posted. An item
    // larger than the core's bound for an answer is not sent (E_INVALIDARG), nor one for which the
    // page has no room left among what waits for it (E_OUTOFMEMORY, KScriptCore::mostPending): the
    // call fails, and a promise is rejected with the reason. The arguments of a dispatch that
    // shares them (KScriptCore::SharedArguments) are written once for all its calls in this page.
    HRESULT callFunction(std::int32_t fnId, const KJSVariantList* args);
    void fulfil(std::uint64_t promise, const KJSVariant& value);
    void reject(std::uint64_t promise, const QString& message);
    // The page has run the items up to `ran`; none given: all that were handed out, for a client
    // that keeps no count. It holds those up to `received`, waiting to run them; none given: no
    // more than it ran.
    void acknowledge(std::optional<double> ran, std::optional<double> received = std::nullopt);
    // Adds the items the page does not yet hold to a message, a JSON object begun with "{" and not
    // yet closed, as many in turn as the core's bound for what waits lets ride; what no message
    // carried yet and does not ride is posted. `firstOfCall` is the number the answered call's own
    // items began at, written as "f": the page tells them from those that were on their way before
    // the call.
    // `fetching`: the request asks only for what waits (an "ack"), and at least one item rides.
    void takeQueued(QByteArray& message, std::uint64_t firstOfCall, bool fetching = false);
    std::uint64_t nextNumber() const { return m_nextNumber; }
    // Posts the items no message carried yet, in messages of the core's bound for what waits (an
    // item larger than that alone in its own); a transport that posts in batches gets one message a
    // batch, and is asked again for the rest.
    void postUnsent();
    // Items written and not yet acknowledged, and the bytes they count in the page's budget.
    std::size_t pendingItems() const { return m_items.size(); }
    // Whether items wait that no message carried yet.
    bool hasUnsent() const { return m_handedOut + 1 != m_nextNumber; }
    qsizetype pendingBytes() const { return m_pendingBytes; }

private:
    struct Item
    {
        std::uint64_t number;
        QByteArray text; // the whole item, or for a call the start: ["c",id,[
        // For a call: its arguments, shared with the other calls of one dispatch; "]]" ends it.
        QByteArray arguments;
        bool call = false;
        qsizetype counted = 0; // its bytes in the page's budget
        qsizetype size() const { return text.size() + (call ? arguments.size() + 2 : 0); }
        void writeTo(QByteArray& out) const;
    };
    // `post`: send it now when no request of the page runs; else it waits for the next message.
    void enqueue(QByteArray item, bool post = true);
    void enqueue(Item item, bool post);
    // Whether an item of `bytes` may join what waits for the page (an error if not), for an item
    // counted in full.
    HRESULT roomFor(qsizetype bytes) const;
    void forget(const Item& item);
    // Asks the transport to post what no message carried yet, or posts it now.
    void postRest();
    // Writes the items from `first` on as "n" (the first one's number) and "q" (the items), as many
    // as fit in `budget` bytes, and at least one when `atLeastOne`. False when none fit.
    bool writeItems(QByteArray& message, const std::deque<Item>::const_iterator& first, qsizetype budget,
                    bool atLeastOne);
    // The item a promise's settlement makes.
    void settle(std::uint64_t promise, const QByteArray& outcome);

    struct Group final : IJSBrowsersGroup
    {
        QString name;
        std::int64_t budget = 0;
        void pluginName(QString* out) override { *out = name; }
        std::int64_t budgetId() override { return budget; }
    };

    KScriptCore& m_core;
    std::int32_t m_id;
    PageInfo m_info;
    IPageTransport* m_transport;
    std::array<std::int64_t, 5> m_timing{};
    Group m_group;
    std::int32_t m_nextRecord = 1;
    std::map<std::int32_t, Record> m_records;
    std::unordered_map<IJSExtentionObject*, std::int32_t> m_recordOf;
    std::unordered_map<std::int32_t, KScriptFunction*> m_functions; // weak: the function removes itself
    std::deque<Item> m_items;       // written and not yet run by the page, numbered without gaps
    std::uint64_t m_nextNumber = 1; // of the next item written
    std::uint64_t m_handedOut = 0;  // the last item an answer or a post carried
    std::uint64_t m_held = 0;       // the last item the page said it received
    std::unordered_map<std::int32_t, std::uint64_t> m_drops; // function id -> its unacknowledged drop
    std::uint64_t m_writingItem = 0;                         // the number of the item being written, or 0
    std::map<std::int32_t, QByteArray> m_bytes;              // kept for the pieces the page takes, by id
    std::int32_t m_nextBytes = 1;
    qsizetype m_pendingBytes = 0;
    std::uint64_t m_namedRecords = 0; // bound objects named by what the codec wrote in items
};

class KScriptFunction final : public KJCUnknownWarp<IJSFunction>
{
public:
    KScriptFunction(KScriptCore& core, CallerContext owner, std::int32_t fnId)
        : m_core(core), m_owner(owner), m_fnId(fnId)
    {}
    HRESULT call(const KJSVariantList* args) override;
    CallerContext callerContext() override { return m_owner; }
    std::int32_t fnId() const { return m_fnId; }
    void detach() { m_detached = true; }

private:
    ~KScriptFunction() override;

    KScriptCore& m_core;
    CallerContext m_owner;
    std::int32_t m_fnId;
    bool m_detached = false; // the page went first
};

} // namespace dorodaz
