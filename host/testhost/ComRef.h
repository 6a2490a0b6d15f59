// A reference to a COM object, released when it goes. (mingw-w64's Microsoft::WRL::ComPtr
// cannot be used: its Attach adds a reference, so every object handed over with it leaks.)
#pragma once

#include <unknwn.h>

#include <utility>

namespace testhost {

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(decltype(nullptr)) {}
    // Takes a reference of its own.
    ComPtr(T* object) : m_p(object) { AddRef(); }
    ComPtr(const ComPtr& other) : m_p(other.m_p) { AddRef(); }
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    template <class U>
    ComPtr(const ComPtr<U>& other) : m_p(other.Get()) { AddRef(); }
    ~ComPtr() { Reset(); }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // For out-parameters: the address of the (released, now null) pointer.
    T** GetAddressOf()
    {
        Reset();
        return &m_p;
    }
    // Takes over a reference the caller holds.
    void Attach(T* object)
    {
        Reset();
        m_p = object;
    }
    // Hands the reference over to the caller.
    T* Detach() { return std::exchange(m_p, nullptr); }
    void Reset()
    {
        if (T* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    template <class U>
    HRESULT As(ComPtr<U>* other) const
    {
        if (!m_p)
            return E_POINTER;
        return m_p->QueryInterface(__uuidof(U), reinterpret_cast<void**>(other->GetAddressOf()));
    }
    friend bool operator==(const ComPtr& a, const ComPtr& b) { return a.m_p == b.m_p; }

private:
    void AddRef() const
    {
        if (m_p)
            m_p->AddRef();
    }

    T* m_p = nullptr;
};

} // namespace testhost
