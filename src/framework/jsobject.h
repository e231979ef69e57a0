#pragma once
// KJCExtendJsObj<T>: the per-class half of a script object. A class T gives its script name and
// its members; this template keeps the class id and member table and routes the host's calls.
//
//     class KJsApiCrypto : public KJCExtendJsObj<KJsApiCrypto>
//     {
//     public:
//         static constexpr const char* scriptName = "ZuvEvazedazo.Crypto";
//         void registerMethods(const CallerContext*, MemberList& list);
//         ...
//     };

#include "framework/objectbase.h"
#include "framework/registrar.h"

template <class T> class KJCExtendJsObj : public KJCExtentionObjBase
{
public:
    static constexpr CreationMode creationMode = CreationMode::Singleton;

    std::int32_t classId() override
    {
        if (s_classId >= 0)
            return s_classId;
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        if (!core)
            return E_FAIL;
        s_classId = core->classRegistry()->newClassId(0);
        return s_classId;
    }

    HRESULT getMember(const CallerContext* caller, std::uint32_t id, void* out, KJSVariant* value, void* extra) override
    {
        const HRESULT hr = accessMember(caller, id, MemberKind::Getter, value, extra);
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        if (!core)
            return E_FAIL;
        core->objectManager()->returnResult(caller, value, out);
        return hr;
    }

    HRESULT putMember(const CallerContext* caller, std::uint32_t id, KJSVariant* value, void* extra) override
    {
        return accessMember(caller, id, MemberKind::Setter, value, extra);
    }

    HRESULT callMember(const CallerContext* caller, std::uint32_t id, const MemberArgs* args, KJSVariant* result,
                       void* out, void* extra) override
    {
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        if (!core)
            return E_FAIL;
        IJSObjectManager* objects = core->objectManager();
        const MemberEntry* entry = objects->findMember(&classRef(), id, MemberKind::Method);
        if (!entry)
            return E_FAIL;
        if (IJSMemberTracer* tracer = core->memberTracer())
            tracer->beforeMemberCall(T::scriptName, caller, entry);
        const HRESULT hr = entry->callback(this, caller, args, result, extra);
        objects->returnResult(caller, result, out);
        return hr;
    }

    HRESULT registerMembers(const CallerContext* caller, void* out) override
    {
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        if (!core)
            return E_FAIL;
        IJSObjectManager* objects = core->objectManager();
        MemberTable& table = classRef();
        if (table.isEmpty()) {
            MemberList list;
            static_cast<T*>(this)->registerMethods(caller, list);
            if constexpr (requires { T::hasEventMembers; })
                T::registerEventMembers(list);
            objects->buildMemberTable(&list, &table);
        }
        if (IJSMemberTracer* tracer = core->memberTracer()) {
            MemberTable filtered;
            if (tracer->filterMembers(T::scriptName, caller, &table, &filtered))
                return objects->publishMemberTable(&filtered, out);
        }
        return objects->publishMemberTable(&table, out);
    }

    // Makes or reuses the object as its creation mode says and binds it through the script core.
    static HRESULT createInstance(KJSVariant* out, const KJSVariant* creationArg);

    static MemberTable& classRef()
    {
        static MemberTable table;
        return table;
    }

private:
    HRESULT accessMember(const CallerContext* caller, std::uint32_t id, MemberKind kind, KJSVariant* value, void* extra)
    {
        ITBXJSCore* core = dorodaz::GetTBXJSCore();
        if (!core)
            return E_FAIL;
        const MemberEntry* entry = core->objectManager()->findMember(&classRef(), id, kind);
        if (!entry)
            return E_FAIL;
        if (IJSMemberTracer* tracer = core->memberTracer())
            tracer->beforeMemberCall(T::scriptName, caller, entry);
        return entry->callback(this, caller, nullptr, value, extra);
    }

    static inline std::int32_t s_classId = -1;
};

// Binds a newly made object; without a script core the object is released again.
HRESULT bindNewObject(KJCExtentionObjBase* object, CreationMode mode, KJSVariant* out, const void* creationArg);
// Binds a process-wide object, taking one more reference for the binding.
HRESULT bindSharedObject(KJCExtentionObjBase* object, KJSVariant* out, const void* creationArg);

template <class T> HRESULT KJCExtendJsObj<T>::createInstance(KJSVariant* out, const KJSVariant* creationArg)
{
    if constexpr (T::creationMode == CreationMode::Singleton) {
        static T instance;
        return bindSharedObject(&instance, out, creationArg);
    } else {
        return bindNewObject(new T, T::creationMode, out, creationArg);
    }
}
