#pragma once
// The sandbox library's manager, as GetSandboxManager hands it out: five operations that callers
// here leave alone, then one switch a mode (true enters the mode, false leaves it).

#include <cstdint>

class SandboxManager
{
public:
    virtual void reserved0() = 0;
    virtual void reserved1() = 0;
    virtual void reserved2() = 0;
    virtual void reserved3() = 0;
    virtual void reserved4() = 0;
    virtual void setMode0(bool enter) = 0;
    virtual void setMode1(bool enter) = 0;
    virtual void setMode2(bool enter) = 0;
    virtual void setMode3(bool enter) = 0;

protected:
    ~SandboxManager() = default;
};

// Exported by the library: the process's manager.
extern "C" SandboxManager* GetSandboxManager();
