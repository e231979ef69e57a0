#pragma once
// Registration of a class's members: a row a member, each turned into a native callback that
// builds the MemberCall and keeps exceptions inside the library.

#include "framework/membercall.h"

#include <initializer_list>

struct MemberFlags
{
    std::uint32_t value;
};
inline constexpr MemberFlags kDefaultFlags{0x40};

namespace param {
constexpr MemberParamDesc text{VT_BSTR};
constexpr MemberParamDesc integer{VT_I4};
constexpr MemberParamDesc boolean{VT_BOOL};
constexpr MemberParamDesc any{VT_VARIANT};
constexpr MemberParamDesc unknown{VT_UNKNOWN};
constexpr MemberParamDesc array{VT_SAFEARRAY};
constexpr MemberParamDesc object{VT_JSON};

constexpr MemberParamDesc optional(MemberParamDesc p)
{
    p.attribute = ParamAttribute::Optional;
    return p;
}
constexpr MemberParamDesc rest(MemberParamDesc p)
{
    p.attribute = ParamAttribute::Rest;
    return p;
}
constexpr MemberParamDesc named(const char16_t* name, MemberParamDesc p)
{
    p.name = name;
    return p;
}
// The short type codes some registration lists are written in.
constexpr std::uint32_t jsParamTypeToVarType(int code)
{
    switch (code) {
    case 0:
        return VT_BSTR;
    case 1:
        return VT_I4;
    case 2:
        return VT_BOOL;
    case 3:
        return VT_UNKNOWN;
    case 4:
        return VT_JSON;
    case 5:
        return VT_SAFEARRAY;
    default:
        return VT_VARIANT;
    }
}
constexpr MemberParamDesc code(int typeCode) { return MemberParamDesc{jsParamTypeToVarType(typeCode)}; }
} // namespace param

namespace detail {

HRESULT answerException(MemberCall& call, const char* what);

template <class T, auto Member>
HRESULT memberThunk(IJSExtentionObject* self, const CallerContext* caller, const MemberArgs* args, KJSVariant* result,
                    void* extra)
{
    MemberCall call(caller, args, result, extra);
    try {
        return (static_cast<T*>(self)->*Member)(call);
    } catch (const std::exception& e) {
        return answerException(call, e.what());
    } catch (...) {
        return answerException(call, nullptr);
    }
}

} // namespace detail

template <class T> class MemberRegistrar
{
public:
    explicit MemberRegistrar(MemberList& list) : m_list(list) {}

    template <auto Member>
    MemberRegistrar& method(const char16_t* name, std::initializer_list<MemberParamDesc> params = {},
                            MemberFlags flags = kDefaultFlags, std::uint32_t returnType = VT_JSON)
    {
        return add(name, MemberKind::Method, flags, returnType, &detail::memberThunk<T, Member>, params);
    }

    template <auto Member>
    MemberRegistrar& getter(const char16_t* name, MemberFlags flags = kDefaultFlags,
                            std::uint32_t returnType = VT_UNKNOWN)
    {
        return add(name, MemberKind::Getter, flags, returnType, &detail::memberThunk<T, Member>, {});
    }

private:
    MemberRegistrar& add(const char16_t* name, MemberKind kind, MemberFlags flags, std::uint32_t returnType,
                         MemberCallback callback, std::initializer_list<MemberParamDesc> params)
    {
        if (ITBXJSCore* core = dorodaz::GetTBXJSCore())
            core->objectManager()->registerMember(&m_list, name, kind, flags.value, returnType, callback,
                                                  std::uint32_t(params.size()), params.begin());
        return *this;
    }

    MemberList& m_list;
};
