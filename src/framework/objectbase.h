#pragma once
// The base of every native script object: reference counting, interface queries, the creation
// argument and mode. Member access is generated per class by KJCExtendJsObj<T>.

#include "values/kjcunknown.h"

class KJCExtentionObjBase : public KJCUnknownWarp<IJSExtentionObject>
{
public:
    const void* creationArg() override { return m_creationArg; }
    void initialize() override {}
    void setCreationArg(const void* arg) override { m_creationArg = arg; }
    void getCreationMode(std::uint32_t* mode) override
    {
        if (mode)
            *mode = m_creationMode;
    }
    void setCreationMode(std::uint32_t mode) override { m_creationMode = mode; }

private:
    const void* m_creationArg = nullptr; // not owned
    std::uint32_t m_creationMode = 0;
};
