#pragma once
// An owning pointer to a COM interface: one reference, released with the pointer.

#include "win32/types.h"

#include <utility>

template <class T> class ComPtr
{
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) {}
    // Takes a new reference.
    explicit ComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    // Takes over the caller's reference.
    static ComPtr adopt(T* p)
    {
        ComPtr c;
        c.m_p = p;
        return c;
    }
    // Asks any interface for T; empty when it does not answer.
    template <class U> static ComPtr query(U* from, REFIID iid)
    {
        void* out = nullptr;
        if (from && SUCCEEDED(from->QueryInterface(iid, &out)))
            return adopt(static_cast<T*>(out));
        return {};
    }
    ComPtr(const ComPtr& o) : ComPtr(o.m_p) {}
    ComPtr(ComPtr&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    ComPtr& operator=(ComPtr o) noexcept
    {
        std::swap(m_p, o.m_p);
        return *this;
    }
    ~ComPtr()
    {
        if (m_p)
            m_p->Release();
    }

    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // Hands the reference to the caller.
    T* detach() { return std::exchange(m_p, nullptr); }
    T** put()
    {
        *this = nullptr;
        return &m_p;
    }

private:
    T* m_p = nullptr;
};
