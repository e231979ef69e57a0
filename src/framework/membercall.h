#pragma once
// What a member sees of one call: its arguments, its caller and the builders of its answer.

#include "framework/envelope.h"
#include "values/comptr.h"
#include "values/kjsvariant.h"

#include <QStringView>

#include <list>

enum class ErrorCode : std::int32_t {
    BadArgument = 1,
    Failed = 3,
};

// Whether a text holds a NUL. The system ends a name or a path there, so a member that hands a
// text to it refuses such a text as naming nothing, rather than act on the part before the NUL.
inline bool holdsNul(QStringView text) { return text.contains(QChar(0)); }

class MemberCall
{
public:
    MemberCall(const CallerContext* caller, const MemberArgs* args, KJSVariant* result, void* extra)
        : m_caller(caller), m_args(args), m_result(result), m_extra(extra)
    {}
    MemberCall(const MemberCall&) = delete;
    MemberCall& operator=(const MemberCall&) = delete;

    const CallerContext* caller() const { return m_caller; }
    void* extra() const { return m_extra; }
    KJSVariant* result() const { return m_result; }
    std::size_t count() const { return m_args ? std::size_t(m_args->count) : 0; }
    bool has(std::size_t i) const { return i < count(); }

    // Argument i; a missing one reads as an empty value and the call never reads past the count.
    KJSVariant& arg(std::size_t i);
    // The argument as text, whole (NULs included); empty when it has no text form. A member whose
    // target cannot hold a NUL refuses such a text (see holdsNul).
    QString text(std::size_t i) { return textView(i).toString(); }
    // The same text in place, valid while the argument is neither changed nor converted again.
    QStringView textView(std::size_t i);
    // The argument read as a boolean (converted in place); false when it does not convert.
    bool boolean(std::size_t i) { return arg(i).toBool(); }
    // The argument as an option object; empty when it is no JSON object.
    ComPtr<IJSONValue> object(std::size_t i);
    // The argument as a script function; empty when it is none.
    ComPtr<IJSFunction> function(std::size_t i);

    HRESULT succeed() { return setJsSuccessResult(m_result, KJSVariant(), {}); }
    HRESULT succeed(const QVariant& data, const QString& msg = {})
    {
        return setJsSuccessResultQVariant(m_result, data, msg);
    }
    HRESULT succeed(const KJSVariant& data, const QString& msg = {}) { return setJsSuccessResult(m_result, data, msg); }
    HRESULT succeed(KJSVariant&& data, const QString& msg = {})
    {
        return setJsSuccessResult(m_result, std::move(data), msg);
    }
    HRESULT succeedObject(IUnknown* data, const QString& msg = {})
    {
        return setJsSuccessResultObject(m_result, data, msg);
    }
    HRESULT fail(ErrorCode code, const QString& msg) { return setJsErrorResult(m_result, std::int32_t(code), msg); }
    HRESULT fail(std::int32_t code, const QString& msg) { return setJsErrorResult(m_result, code, msg); }
    HRESULT reject(const QString& msg) { return rejectWithPromise(m_caller, m_result, msg); }

private:
    const CallerContext* m_caller;
    const MemberArgs* m_args;
    KJSVariant* m_result;
    void* m_extra;
    std::list<KJSVariant> m_missing; // stand-ins for arguments the page did not pass; allocates nothing while empty
};
