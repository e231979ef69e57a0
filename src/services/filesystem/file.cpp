#include "services/filesystem/file.h"

#include "services/pathchecks.h"
#include "values/conversions.h"

#include <QFile>
#include <QFileInfo>

void KJsApiFile::registerMethods(const CallerContext*, MemberList& list)
{
    MemberRegistrar<KJsApiFile>(list)
        .method<&KJsApiFile::exists>(u"exists")
        .method<&KJsApiFile::remove>(u"remove")
        .method<&KJsApiFile::size>(u"size");
}

void KJsApiFile::initialize()
{
    const auto* arg = static_cast<const KJSVariant*>(creationArg());
    if (!arg)
        return;
    KJSVariant options = *arg;
    if (auto object = ComPtr<IJSONValue>::query(variantToObject(options), IID_IJSONValue))
        m_path = pagePath(object->getString(QStringLiteral("path"), QString()));
}

HRESULT KJsApiFile::exists(MemberCall& call) { return call.succeed(QFile::exists(m_path)); }

HRESULT KJsApiFile::remove(MemberCall& call)
{
    qmr::gate::Place target;
    if (!reachLegalPath(m_path, target)) {
        if (!target.systemError())
            return call.fail(ErrorCode::Failed, QStringLiteral("illegal path"));
        logUnwritten(QStringLiteral("File.remove"), m_path, target.systemError());
        return call.succeed(false);
    }
    return call.succeed(target.removeFile());
}

HRESULT KJsApiFile::size(MemberCall& call)
{
    if (m_path.isEmpty())
        return call.fail(ErrorCode::Failed, QStringLiteral("empty path"));
    const QFileInfo info(m_path);
    if (!info.isFile())
        return call.fail(ErrorCode::Failed, QStringLiteral("invalid path"));
    return call.succeed(QVariant::fromValue<qint64>(info.size()));
}
