#pragma once
// A member tracer that writes each member call to the host log, for finding out what a page
// does. It filters nothing.

#include "dorodaz/jsapi.h"

namespace dorodaz {

class KLogMemberTracer final : public IJSMemberTracer
{
public:
    bool filterMembers(const char* scriptName, const CallerContext* caller, MemberTable* table,
                       MemberTable* filtered) override;
    void beforeMemberCall(const char* scriptName, const CallerContext* caller, const MemberEntry* entry) override;
};

} // namespace dorodaz
