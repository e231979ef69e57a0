#pragma once
// The interfaces through which the host's script core and an extension library talk.
// Everything here belongs to the host; the library implements IJSExtentionObject, IJSONValue
// and IJSObjectWarp and calls the rest.

#include "win32/oleauto.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class KJSVariant;
using KJSVariantList = std::vector<KJSVariant>;

// The page a call comes from. Both ids -1 address every page.
struct CallerContext
{
    std::int32_t browserId = -1;
    std::int64_t secondId = -1;

    static constexpr CallerContext allPages() { return {-1, -1}; }
    bool isAllPages() const { return browserId == -1 && secondId == -1; }
    friend bool operator==(const CallerContext&, const CallerContext&) = default;
};
static_assert(sizeof(CallerContext) == 16);

struct MemberArgs
{
    std::uint64_t count = 0;
    KJSVariant* items = nullptr;
};
static_assert(sizeof(MemberArgs) == 16);

struct IJSExtentionObject;

// The native side of one member. A method receives its arguments and writes its answer into
// `result`; a property callback receives no arguments (null) and reads or writes `result`.
using MemberCallback = HRESULT (*)(IJSExtentionObject* self, const CallerContext* caller, const MemberArgs* args,
                                   KJSVariant* result, void* extra);

enum class MemberKind : std::uint32_t { Method = 0, Getter = 1, Setter = 2 };

enum class ParamAttribute : std::uint32_t { Required = 0, Optional = 1, Rest = 2 };

// The host's own value type for "a JSON object or any value".
constexpr VARTYPE VT_JSON = 0x8004;

struct MemberParamDesc
{
    std::uint32_t type = VT_VARIANT;
    ParamAttribute attribute = ParamAttribute::Required;
    const char16_t* name = nullptr;
    std::uint64_t reserved = 0;
};
static_assert(sizeof(MemberParamDesc) == 24);

struct MemberParam
{
    std::uint32_t type;
    ParamAttribute attribute;
    std::u16string name;
};

struct MemberEntry
{
    std::uint32_t id; // position in the class table; stays with the entry in filtered copies
    std::u16string name;
    MemberKind kind;
    std::uint32_t flags;
    std::uint32_t returnType;
    MemberCallback callback;
    std::vector<MemberParam> params;
};

// The registrations of one run, and the table the host builds from them once per class.
struct MemberList
{
    std::vector<MemberEntry> entries;
};

struct MemberTable
{
    std::vector<MemberEntry> entries;
    bool isEmpty() const { return entries.empty(); }
};

struct IJSExtentionObject : IUnknown
{
    virtual ~IJSExtentionObject() = default;
    virtual std::int32_t classId() = 0;
    virtual HRESULT getMember(const CallerContext* caller, std::uint32_t id, void* out, KJSVariant* value,
                              void* extra) = 0;
    virtual HRESULT putMember(const CallerContext* caller, std::uint32_t id, KJSVariant* value, void* extra) = 0;
    virtual HRESULT callMember(const CallerContext* caller, std::uint32_t id, const MemberArgs* args,
                               KJSVariant* result, void* out, void* extra) = 0;
    virtual HRESULT registerMembers(const CallerContext* caller, void* out) = 0;
    virtual const void* creationArg() = 0;
    virtual void initialize() = 0;
    virtual void setCreationArg(const void* arg) = 0;
    virtual void getCreationMode(std::uint32_t* mode) = 0;
    virtual void setCreationMode(std::uint32_t mode) = 0;
};
inline constexpr IID IID_IJSExtentionObject = {
    0x42710844, 0x66D0, 0x463E, {0x93, 0xF0, 0xC1, 0xC2, 0x82, 0xFD, 0x98, 0x6D}};

struct IJSONValueBase : IUnknown
{
};
inline constexpr IID IID_IJSONValueBase = {
    0x75C124DE, 0x6967, 0x11EE, {0xB1, 0xAE, 0xAF, 0x83, 0x68, 0x91, 0x7F, 0x33}};

struct IJSONValue : IJSONValueBase
{
    virtual std::uint32_t count() = 0;
    virtual HRESULT entries(std::int32_t n, KJSVariant* keys, KJSVariant* values) = 0;
    virtual HRESULT clear() = 0;
    virtual HRESULT keys(std::vector<QString>& out) = 0;
    virtual bool contains(const QString& key) = 0;
    virtual HRESULT getVariant(const QString& key, VARIANT* out) = 0;
    virtual HRESULT setVariant(const QString& key, const VARIANT& value) = 0;
    virtual HRESULT getValue(const QString& key, KJSVariant& out) = 0;
    virtual HRESULT setValue(const QString& key, const KJSVariant& value) = 0;
    virtual HRESULT setBool(const QString& key, bool value) = 0;
    virtual HRESULT setInt(const QString& key, std::int32_t value) = 0;
    virtual HRESULT setInt64(const QString& key, std::int64_t value) = 0;
    virtual HRESULT setDouble(const QString& key, double value) = 0;
    virtual HRESULT setString(const QString& key, const QString& value) = 0;
    virtual HRESULT setValueAlias(const QString& key, const KJSVariant& value) = 0;
    virtual bool getBool(const QString& key, bool defaultValue) = 0;
    virtual std::int32_t getInt(const QString& key, std::int32_t defaultValue) = 0;
    virtual std::int64_t getInt64(const QString& key, std::int64_t defaultValue) = 0;
    virtual double getDouble(const QString& key, double defaultValue) = 0;
    virtual QString getString(const QString& key, const QString& defaultValue) = 0;
    virtual HRESULT getObject(const QString& key, IJSONValue** out) = 0;
};
inline constexpr IID IID_IJSONValue = {0x4770436A, 0x5E29, 0x4909, {0x8F, 0x38, 0xD8, 0xDB, 0x0B, 0xBB, 0x95, 0x0E}};

// Carries one of the library's script objects back to script as a value.
struct IJSObjectWarp : IUnknown
{
    virtual std::uint64_t context() = 0;
    virtual std::uint32_t objectId() = 0;
    virtual IJSExtentionObject* object() = 0;
};
inline constexpr IID IID_IJSObjectWarp = {0x7ECBC597, 0x9FF7, 0x4A55, {0x97, 0xF5, 0x22, 0x3C, 0x20, 0xF9, 0x61, 0xD6}};

// A script function passed in as an argument.
struct IJSFunction : IUnknown
{
    virtual HRESULT call(const KJSVariantList* args) = 0;
    virtual CallerContext callerContext() = 0;
};
inline constexpr IID IID_IJSFunction = {0x5E8C45A0, 0xD10E, 0x4000, {0x91, 0x35, 0x20, 0xC4, 0x36, 0x24, 0x10, 0xDC}};

// A promise of the script core, as it travels in a value.
struct IJSPromise : IUnknown
{
    virtual std::uint64_t handle() = 0;
};
inline constexpr IID IID_IJSPromise = {0x1B9C3E52, 0x7A44, 0x4C0B, {0x9E, 0x61, 0x3D, 0x52, 0xA8, 0x0F, 0xC4, 0x17}};

// Fills the value, or the error text; run by the promise service away from the GUI thread.
using PromiseTask = std::function<void(KJSVariant& value, QString& error)>;
using PromiseHandle = void*;

struct IJSObjectManager
{
    virtual HRESULT bindObject(IJSExtentionObject* object, KJSVariant* out, const void* creationArg, int flags) = 0;
    virtual HRESULT returnResult(const CallerContext* caller, KJSVariant* result, void* out) = 0;
    virtual HRESULT buildMemberTable(MemberList* list, MemberTable* table) = 0;
    virtual HRESULT publishMemberTable(MemberTable* table, void* out) = 0;
    virtual const MemberEntry* findMember(MemberTable* table, std::uint32_t id, MemberKind kind) = 0;
    virtual HRESULT registerMember(MemberList* list, const char16_t* name, MemberKind kind, std::uint32_t flags,
                                   std::uint32_t returnType, MemberCallback callback, std::uint32_t paramCount,
                                   const MemberParamDesc* params) = 0;
    virtual std::uint64_t context() = 0;

protected:
    ~IJSObjectManager() = default;
};

struct IJSClassRegistry
{
    virtual std::int32_t newClassId(int flags) = 0;

protected:
    ~IJSClassRegistry() = default;
};

struct IJSPromiseService
{
    enum State : int { Resolve = 0, Reject = 1 };
    virtual PromiseHandle createPromise(const CallerContext* caller, KJSVariant* result) = 0;
    virtual HRESULT settleNow(int state, const CallerContext* caller, PromiseTask task, KJSVariant* result) = 0;
    virtual HRESULT runTask(const CallerContext* caller, PromiseTask task, KJSVariant* result) = 0;
    // As runTask, for work that may take long (a whole file read, an archive written): it runs
    // apart from the other tasks, so that it never holds them up, and a page has only a few of
    // it running at a time. longTaskAbandoned tells it when nobody waits for it any more.
    virtual HRESULT runLongTask(const CallerContext* caller, PromiseTask task, KJSVariant* result) = 0;
    // Long work whose answer goes its own way, not through a promise: `work` runs away from the
    // GUI thread in turn with the page's long tasks, then `done` on the GUI thread, told whether
    // the work ran with its page there to hear (false when the page went first: the work may have
    // stopped early, or never started).
    virtual HRESULT runLongWork(const CallerContext* caller, std::function<void()> work,
                                std::function<void(bool heard)> done) = 0;
    virtual void resolve(PromiseHandle promise, const KJSVariant& value) = 0;
    virtual void reject(PromiseHandle promise, const QString& message) = 0;

protected:
    ~IJSPromiseService() = default;
};

struct IKJSExtentionApiEvent
{
    virtual HRESULT addEventListener(const QString& eventName, const CallerContext* caller, const KJSVariant* callback,
                                     void* extra) = 0;
    virtual HRESULT removeEventListener(const QString& eventName, const CallerContext* caller,
                                        const KJSVariant* callback, void* extra) = 0;
    virtual HRESULT dispatchEvent(const QString& eventName, const CallerContext* target,
                                  const KJSVariantList* args) = 0;
    virtual HRESULT getAllEventInfo(KJSVariant* result) = 0;

protected:
    ~IKJSExtentionApiEvent() = default;
};

struct IJSEventService
{
    virtual IKJSExtentionApiEvent* classEventCenter(std::uint32_t classId) = 0;
    virtual IKJSExtentionApiEvent* newInstanceEventCenter() = 0;
    virtual void releaseInstanceEventCenter(IKJSExtentionApiEvent* center) = 0;

protected:
    ~IJSEventService() = default;
};

struct IJSBrowsersGroup
{
    virtual void pluginName(QString* out) = 0;
    // The page whose budgets this page's count with: the same for all frames of a view and for
    // the views a page's calls opened, never that of another page.
    virtual std::int64_t budgetId() = 0;

protected:
    ~IJSBrowsersGroup() = default;
};

struct IJSBrowser
{
    virtual IJSBrowsersGroup* browsersGroup() = 0;
    virtual HWND windowHandle() = 0;
    // Five timestamps of the page, valid during the call: creation begun and done, load begun,
    // document ready, load finished (0 for what has not happened).
    virtual const std::int64_t* timingRecord() = 0;
    virtual std::int64_t processId() = 0;
    virtual void appId(QString* out) = 0;

protected:
    ~IJSBrowser() = default;
};

struct IJSCallbackInvoker
{
    virtual HRESULT invoke(const CallerContext* caller, const KJSVariant* function, const KJSVariantList* args,
                           std::uint32_t flags) = 0;

protected:
    ~IJSCallbackInvoker() = default;
};

struct IJSMemberTracer
{
    virtual bool filterMembers(const char* scriptName, const CallerContext* caller, MemberTable* table,
                               MemberTable* filtered) = 0;
    virtual void beforeMemberCall(const char* scriptName, const CallerContext* caller, const MemberEntry* entry) = 0;

protected:
    ~IJSMemberTracer() = default;
};

struct IJSCoreObject
{
    virtual std::int64_t startTime() = 0;
    virtual std::int64_t readyTime() = 0;

protected:
    ~IJSCoreObject() = default;
};

// Hears each page of the script core (a frame's script world) that closes: its frame went, its
// view navigated away or closed. What was held for that page can end then.
struct IJSPageWatcher
{
    virtual void pageClosed(std::int32_t browserId) = 0;

protected:
    ~IJSPageWatcher() = default;
};

struct ITBXJSCore
{
    virtual IJSCoreObject* coreObject() = 0;
    virtual IJSCallbackInvoker* callbackInvoker() = 0;
    virtual IJSPromiseService* promiseService() = 0;
    virtual IJSBrowser* browser(std::int32_t browserId) = 0;
    virtual IJSClassRegistry* classRegistry() = 0;
    virtual IJSEventService* eventService() = 0;
    virtual IJSObjectManager* objectManager() = 0;
    virtual IJSMemberTracer* memberTracer() = 0;
    virtual const CallerContext* currentCallerContext() = 0;
    // A watcher is told of every page that closes until it is taken off; adding it twice is once.
    virtual void watchPages(IJSPageWatcher* watcher) = 0;
    virtual void unwatchPages(IJSPageWatcher* watcher) = 0;
    // Inside a page's call: asks the page's script engine to collect what the page has dropped, where
    // the engine offers that, so that the native objects it let go of are released before its next
    // call after a turn of its event loop. A budget that dropped objects may fill asks when full.
    virtual void collectDropped() = 0;

protected:
    ~ITBXJSCore() = default;
};

namespace dorodaz {
// The process's script core, or null when the host runs without one.
ITBXJSCore* GetTBXJSCore();
// What every budget of a page (requests in flight, byte buffers, long file work) is counted by:
// one key for a page with all its frames and the views it opened. A caller whose page is gone
// gets a key of its own, shared with no page.
std::int64_t pageBudgetKey(const CallerContext& caller);
// Inside a long task (IJSPromiseService::runLongTask): true once its page has gone or the host
// ends, so that the task may stop early. Outside one: false.
bool longTaskAbandoned();
} // namespace dorodaz

// One entry of the table an extension library fills: makes or reuses a native object and binds it.
using JsApiObjFactory = HRESULT (*)(KJSVariant* out, const KJSVariant* creationArg);

// How a script object came to be; kept by every object.
enum class CreationMode : std::uint32_t {
    None = 0,
    Child = 1,      // made for one request by another part of the library
    PerRequest = 2, // made anew for every factory call from the host's table
    Singleton = 3,  // one process-wide object shared by every page
};
