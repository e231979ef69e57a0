#include "safelaunch/scenario.h"

#include <memory>
#include <mutex>
#include <string>

namespace safelaunch {

namespace {

constexpr const char16_t* kScenarioVariable = u"_k_Scenario_t_";

std::mutex& scenarioMutex()
{
    static std::mutex mutex;
    return mutex;
}

template <class Number> WString decimal(Number value)
{
    const std::string digits = std::to_string(value);
    return WString(digits.begin(), digits.end());
}

void setVariable(const WString& name, const WString& value) { SetEnvironmentVariableW(name.c_str(), value.c_str()); }
void removeVariable(const WString& name) { SetEnvironmentVariableW(name.c_str(), nullptr); }

} // namespace

WString getEnvironmentString(const WString& name)
{
    WCHAR buffer[MAX_PATH] = {};
    const DWORD n = GetEnvironmentVariableW(name.c_str(), buffer, MAX_PATH);
    if (n == 0)
        return {};
    if (n < MAX_PATH)
        return WString(buffer, n);
    auto large = std::make_unique<WCHAR[]>(n);
    const DWORD m = GetEnvironmentVariableW(name.c_str(), large.get(), n);
    return m && m < n ? WString(large.get(), m) : WString();
}

bool parseScenarioTarget(const WCHAR* target, const WCHAR* parameters)
{
    if (!target || !parameters)
        return false;
    const WString path(target);
    const std::size_t cut = lastSeparator(path);
    const WString name = cut == WString::npos ? path : path.substr(cut + 1);
    if (name.size() >= 11 && _wcsnicmp(name.c_str(), u"tbxmisc.exe", 11) == 0)
        return true;
    return WString(parameters).find(u"-User=") != WString::npos;
}

ScenarioEnvironmentGuard::ScenarioEnvironmentGuard(const WString& name, const WCHAR* target, const WCHAR* parameters)
{
    if (!parseScenarioTarget(target, parameters))
        return;
    time = decimal(static_cast<long long>(_time64(nullptr)));
    tag = u"&&" + name + u"_" + decimal(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(this)));
    this->parameters = parameters;
    applyScenarioEnvironment(*this, false);
}

ScenarioEnvironmentGuard::~ScenarioEnvironmentGuard()
{
    if (!time.empty())
        applyScenarioEnvironment(*this, true);
}

void applyScenarioEnvironment(ScenarioEnvironmentGuard& record, bool restore)
{
    std::lock_guard lock(scenarioMutex());
    if (restore)
        restoreScenarioEnvironment(record);
    else
        setScenarioEnvironment(record);
}

void setScenarioEnvironment(ScenarioEnvironmentGuard& record)
{
    const WString inherited = getEnvironmentString(kScenarioVariable);
    if (inherited.empty())
        setVariable(kScenarioVariable, record.time);
    else
        record.time = inherited;
    const WString list = kScenarioVariable + record.time;
    setVariable(list, getEnvironmentString(list) + record.tag);
    setVariable(list + record.tag, record.parameters);
}

void restoreScenarioEnvironment(ScenarioEnvironmentGuard& record)
{
    if (record.time.empty())
        return;
    const WString list = kScenarioVariable + record.time;
    removeVariable(list + record.tag);
    const WString current = getEnvironmentString(list);
    if (current.empty() || current == record.tag) {
        removeVariable(list);
        removeVariable(kScenarioVariable);
        return;
    }
    const std::size_t at = current.find(record.tag);
    if (at != WString::npos)
        setVariable(list, WString(current).erase(at, record.tag.size()));
}

SandboxManager* getSandboxManager()
{
    static SandboxManager* const manager = []() -> SandboxManager* {
        HMODULE sandbox = GetModuleHandleW(u"quarrin.dll");
        using Entry = SandboxManager* (*)();
        auto entry = sandbox ? reinterpret_cast<Entry>(GetProcAddress(sandbox, "GetSandboxManager")) : nullptr;
        return entry ? entry() : nullptr;
    }();
    return manager;
}

SandboxGuard::SandboxGuard(std::uint32_t mode) : m_mode(mode) { switchMode(true); }
SandboxGuard::~SandboxGuard() { switchMode(false); }

void SandboxGuard::switchMode(bool enter)
{
    SandboxManager* manager = getSandboxManager();
    if (!manager)
        return;
    switch (m_mode) {
    case 0:
        manager->setMode0(enter);
        break;
    case 1:
        manager->setMode1(enter);
        break;
    case 2:
        manager->setMode2(enter);
        break;
    case 3:
        manager->setMode3(enter);
        break;
    default:
        break;
    }
}

} // namespace safelaunch
