#include "services/log.h"

#include "dorodaz/logger.h"
#include "values/conversions.h"

void KJsApiLog::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiLog>(list)
        .method<&KJsApiLog::logInfo>(u"logInfo", {param::object})
        .method<&KJsApiLog::logWarning>(u"logWarning", {param::object});
}

bool parseLogArguments(KJSVariant& value, std::wstring& moduleName, std::wstring& text)
{
    const auto object = ComPtr<IJSONValue>::query(variantToObject(value), IID_IJSONValue);
    if (!object)
        return false;
    // Bounded before they are converted: the logger writes no more of a field than this.
    moduleName = KxLoggerLite::bounded(object->getString(QStringLiteral("moduleName"), QString())).toStdWString();
    text = KxLoggerLite::bounded(object->getString(QStringLiteral("logStr"), QString())).toStdWString();
    return !moduleName.empty() && !text.empty();
}

template <void (*Write)(const std::wstring&, const std::wstring&)> HRESULT KJsApiLog::write(MemberCall& call)
{
    std::wstring moduleName;
    std::wstring text;
    if (!parseLogArguments(call.arg(0), moduleName, text))
        return call.fail(ErrorCode::BadArgument, QStringLiteral("missing required parameters."));
    Write(moduleName, text);
    return call.succeed();
}

HRESULT KJsApiLog::logInfo(MemberCall& call) { return write<&KxLoggerLite::writeInfo>(call); }
HRESULT KJsApiLog::logWarning(MemberCall& call) { return write<&KxLoggerLite::writeWarning>(call); }
