#pragma once
// Carries one of the library's script objects back to script as a value.

#include "values/kjcunknown.h"
#include "values/kjsvariant.h"

class KJCExtentionObjBase;

class KJSObjectWarp final : public KJCUnknownWarp<IJSObjectWarp>
{
public:
    std::uint64_t context() override { return m_context; }
    std::uint32_t objectId() override { return m_objectId; }
    IJSExtentionObject* object() override;

    // Replaces a VT_UNKNOWN value holding one of the library's script objects by a wrapper of
    // it; any other value stays as it is.
    static void wrap(KJSVariant& value);

private:
    KJSObjectWarp(KJCExtentionObjBase* object, std::uint32_t objectId, std::uint64_t context);
    ~KJSObjectWarp() override;

    std::uint32_t m_objectId;
    KJCExtentionObjBase* m_object;
    KJSVariant m_reference; // keeps the object alive while the wrapper lives
    std::uint64_t m_context;
};
