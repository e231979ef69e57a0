#pragma once
// The value that crosses between page script and native code: an OLE VARIANT followed by a
// shared owner of its storage, so that copies of a text share one buffer.

#include "dorodaz/jsapi.h"
#include "win32/oleauto.h"

#include <QString>

#include <memory>
#include <vector>

// Host value types, carried as they are.
namespace hostvt {
constexpr VARTYPE First = 0x8001;
constexpr VARTYPE Last = 0x800F;
constexpr VARTYPE ByteBuffer = 0x8003;
constexpr VARTYPE Json = VT_JSON;
constexpr VARTYPE SizedBlock = 0x8007;
constexpr VARTYPE Text = 0x800D;
constexpr bool isHostType(VARTYPE vt) { return vt >= First && vt <= Last; }
// The host types whose storage the shared owner keeps.
constexpr bool ownsStorage(VARTYPE vt) { return vt == 0x8002 || vt == ByteBuffer || vt == Text || vt == 0x800E; }
} // namespace hostvt

void freeBstr(void* text);

class KJSVariant
{
public:
    using Deleter = void (*)(void*);

    KJSVariant() noexcept;
    KJSVariant(const KJSVariant& other);
    KJSVariant(KJSVariant&& other) noexcept;
    KJSVariant& operator=(const KJSVariant& other);
    KJSVariant& operator=(KJSVariant&& other) noexcept;
    // Duplicates a text; never shares the source's buffer.
    KJSVariant& operator=(const VARIANT& source);
    ~KJSVariant();

    static KJSVariant fromInt(std::int32_t value);
    static KJSVariant fromBool(bool value);
    static KJSVariant fromDouble(double value);
    static KJSVariant fromString(const QString& text);
    static KJSVariant null();
    // Holds one reference of its own to the object; a null object gives a null VT_UNKNOWN.
    static KJSVariant fromUnknown(IUnknown* object);
    // Takes over the caller's reference.
    static KJSVariant adoptUnknown(IUnknown* object);

    HRESULT assign(const VARIANT& source);
    HRESULT attach(VARIANT& source);
    void attachBstr(void* storage, Deleter deleter);
    void releaseHolder();
    HRESULT clear();

    void setBstr(const OLECHAR* text, std::uint32_t length);
    void setBool(VARIANT_BOOL value);
    void setDouble(double value);
    // Places a host value whose storage this value owns from now on.
    void setHostValue(VARTYPE type, void* payload, Deleter deleter);

    HRESULT changeType(VARTYPE type);
    bool toBool();
    const OLECHAR* toBstr();
    HRESULT copyToVariant(VARIANT* out);

    VARTYPE vt() const { return m_var.vt; }
    bool isEmpty() const { return m_var.vt == VT_EMPTY; }
    bool isNullOrEmpty() const { return m_var.vt == VT_EMPTY || m_var.vt == VT_NULL; }
    const VARIANT& variant() const { return m_var; }
    VARIANT& variant() { return m_var; }
    const void* holderStorage() const { return m_holder.get(); }
    long holderUseCount() const { return m_holder.use_count(); }
    // The object of a VT_UNKNOWN or VT_DISPATCH value, borrowed.
    IUnknown* unknown() const;

private:
    void setStorage(void* storage, Deleter deleter);

    VARIANT m_var;
    std::shared_ptr<void> m_holder;
};
static_assert(sizeof(KJSVariant) == 40, "the host reads script values in place");
static_assert(std::is_standard_layout_v<VARIANT>);

// A text value of `length` characters, or up to the terminating NUL when it is negative.
KJSVariant makeBstrVariant(const char16_t* text, int length);
// A text value of `length` ASCII bytes, each widened to a character in place, without a text of
// its own in between.
KJSVariant makeAsciiVariant(const char* text, int length);
