#include "framework/jsobject.h"

HRESULT bindNewObject(KJCExtentionObjBase* object, CreationMode mode, KJSVariant* out, const void* creationArg)
{
    object->setCreationMode(std::uint32_t(mode));
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    if (!core) {
        object->Release();
        return E_FAIL;
    }
    core->objectManager()->bindObject(object, out, creationArg, 0);
    return S_OK;
}

HRESULT bindSharedObject(KJCExtentionObjBase* object, KJSVariant* out, const void* creationArg)
{
    object->setCreationMode(std::uint32_t(CreationMode::Singleton));
    object->AddRef();
    ITBXJSCore* core = dorodaz::GetTBXJSCore();
    if (!core)
        return E_FAIL; // the singleton keeps the extra reference; it is never freed
    core->objectManager()->bindObject(object, out, creationArg, 0);
    return S_OK;
}
