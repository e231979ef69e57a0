#include "framework/objectwarp.h"

#include "framework/objectbase.h"
#include "values/comptr.h"

KJSObjectWarp::KJSObjectWarp(KJCExtentionObjBase* object, std::uint32_t objectId, std::uint64_t context)
    : m_objectId(objectId), m_object(object), m_reference(KJSVariant::fromUnknown(object)), m_context(context)
{}

KJSObjectWarp::~KJSObjectWarp() { m_reference.clear(); }

IJSExtentionObject* KJSObjectWarp::object() { return m_object; }

void KJSObjectWarp::wrap(KJSVariant& value)
{
    if (value.vt() != VT_UNKNOWN)
        return;
    // Most values are no native object (an option object, an answer's fields): the query tells,
    // for a fraction of what a failed cast costs.
    if (!ComPtr<IJSExtentionObject>::query(value.unknown(), IID_IJSExtentionObject))
        return;
    auto* object = dynamic_cast<KJCExtentionObjBase*>(value.unknown());
    if (!object)
        return;
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    if (!core)
        return; // nobody could read the wrapper; the plain object is as good
    std::uint32_t mode = 0;
    object->getCreationMode(&mode);
    const std::uint32_t id = (mode << 28) | std::uint32_t(object->classId());
    auto* wrapper = new KJSObjectWarp(object, id, core->objectManager()->context());
    value = KJSVariant::adoptUnknown(wrapper);
}
