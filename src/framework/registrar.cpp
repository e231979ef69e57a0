#include "framework/registrar.h"

HRESULT detail::answerException(MemberCall& call, const char* what)
{
    const QString text = what ? QString::fromUtf8(what) : QStringLiteral("unknown error");
    return call.fail(ErrorCode::Failed, QStringLiteral("internal error: %1").arg(text));
}
