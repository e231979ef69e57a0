/*
 * Gives a COM object its atomic reference count and its QueryInterface, in two templates stacked
 * on the interface I. An object starts with one reference, owned by its creator, and deletes
 * itself when Release reaches zero, so it has to be made with new. A successful query adds a
 * reference that the asker must release.
 */
#pragma once
// Reference counting and interface queries shared by every COM object of the library.

#include "dorodaz/jsapi.h"

#include <array>
#include <atomic>

// The interface ids an object answers for, besides IUnknown.
template <class I> inline constexpr std::array<IID, 1> kInterfaceIds = {};
template <> inline constexpr std::array kInterfaceIds<IJSExtentionObject> = {IID_IJSExtentionObject};
// Both ids lead to the same IJSONValue pointer.
template <> inline constexpr std::array kInterfaceIds<IJSONValue> = {IID_IJSONValue, IID_IJSONValueBase};
template <> inline constexpr std::array kInterfaceIds<IJSObjectWarp> = {IID_IJSObjectWarp};
template <> inline constexpr std::array kInterfaceIds<IJSFunction> = {IID_IJSFunction};
template <> inline constexpr std::array kInterfaceIds<IJSPromise> = {IID_IJSPromise};

template <class I> class KJCVR_RefCountWarp : public I
{
public:
    KJCVR_RefCountWarp() = default;
    KJCVR_RefCountWarp(const KJCVR_RefCountWarp&) = delete;
    KJCVR_RefCountWarp& operator=(const KJCVR_RefCountWarp&) = delete;
    virtual ~KJCVR_RefCountWarp() = default;

    ULONG AddRef() override { return ++m_refCount; }
    ULONG Release() override
    {
        // Held in a local because the member is gone after the delete.
        const ULONG count = --m_refCount;
        if (count == 0)
            delete this;
        return count;
    }
    // Only a snapshot: other threads can change the count at once.
    ULONG refCount() const { return m_refCount.load(); }

private:
    std::atomic<ULONG> m_refCount{1};
};

template <class I> class KJCUnknownWarp : public KJCVR_RefCountWarp<I>
{
public:
    HRESULT QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        bool known = riid == IID_IUnknown;
        for (const IID& id : kInterfaceIds<I>)
            known = known || riid == id;
        if (!known) {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        *object = static_cast<I*>(this);
        this->AddRef();
        return S_OK;
    }
};
