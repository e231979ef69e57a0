#include "dorodaz/script/tracer.h"

#include "dorodaz/logger.h"

namespace dorodaz {

bool KLogMemberTracer::filterMembers(const char*, const CallerContext*, MemberTable*, MemberTable*) { return false; }

void KLogMemberTracer::beforeMemberCall(const char* scriptName, const CallerContext* caller, const MemberEntry* entry)
{
    if (!entry)
        return;
    const QString object = QString::fromLatin1(scriptName);
    const QString member = QString::fromStdU16String(entry->name);
    KxLoggerLite::write(
        KxLoggerLite::Level::Debug, QStringLiteral("tracer"),
        QStringLiteral("page %1 calls %2.%3").arg(QString::number(caller ? caller->browserId : -1), object, member));
}

} // namespace dorodaz
