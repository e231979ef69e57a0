#pragma once
// Around a granted launch: the scenario tag in the environment that the started program
// inherits, and the sandbox mode of the suite's sandbox library.

#include "quarrin/sandboxmanager.h"
#include "safelaunch/wstring.h"

namespace safelaunch {

// Tags the environment while it lives, when the target or its parameters ask for it:
// "_k_Scenario_t_" = T, "_k_Scenario_t_T" = the list of active tags, and one variable a tag
// with that launch's parameters.
class ScenarioEnvironmentGuard
{
public:
    ScenarioEnvironmentGuard(const WString& name, const WCHAR* target, const WCHAR* parameters);
    ~ScenarioEnvironmentGuard();
    ScenarioEnvironmentGuard(const ScenarioEnvironmentGuard&) = delete;
    ScenarioEnvironmentGuard& operator=(const ScenarioEnvironmentGuard&) = delete;

    WString time;
    WString tag;
    WString parameters;
};

bool parseScenarioTarget(const WCHAR* target, const WCHAR* parameters);
void applyScenarioEnvironment(ScenarioEnvironmentGuard& record, bool restore);
void setScenarioEnvironment(ScenarioEnvironmentGuard& record);
void restoreScenarioEnvironment(ScenarioEnvironmentGuard& record);
WString getEnvironmentString(const WString& name);

// The manager of the loaded sandbox library ("quarrin.dll"), fetched once; null without it.
SandboxManager* getSandboxManager();

class SandboxGuard
{
public:
    explicit SandboxGuard(std::uint32_t mode);
    ~SandboxGuard();
    SandboxGuard(const SandboxGuard&) = delete;
    SandboxGuard& operator=(const SandboxGuard&) = delete;

private:
    void switchMode(bool enter);
    std::uint32_t m_mode;
};

} // namespace safelaunch
