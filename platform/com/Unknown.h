// IUnknown, the smart pointers CComPtr and CComQIPtr, and the object identity test.
//
// Each interface carries its IID as the static member `iid` (on Windows the platform's own
// interfaces have theirs from the platform's headers); IidOf<T>() reads it, and the smart
// pointers use it for QueryInterface. An interface is a struct of pure virtual
// functions, nothing else, so a host can implement it without the add-on.
#pragma once

#include "platform/com/Guid.h"

#include <cstddef>
#include <memory>
#include <type_traits>
#include <utility>

#ifdef _WIN32
#include <unknwn.h>
#else
struct IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("00000000-0000-0000-C000-000000000046");

    // On success *ppv holds the interface with one reference added; on failure *ppv is null.
    virtual HRESULT QueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default;  // objects are destroyed by their last Release, never by delete
};

inline constexpr IID IID_IUnknown = IUnknown::iid;
#endif

namespace platform::com {

// The IID of interface T: its `iid` member (every interface of ours, and on Linux every
// platform interface), else what the platform's headers declare for it.
template <class T>
const IID& IidOf()
{
    if constexpr (requires { T::iid; })
        return T::iid;
#ifdef _WIN32
    else
        return __uuidof(T);
#endif
}

}  // namespace platform::com

// An owning interface pointer, as ATL's: AddRef on copy, Release on destruction.
template <class T>
class CComPtr {
public:
    CComPtr() = default;
    CComPtr(std::nullptr_t) {}
    CComPtr(T* p) : p_(p)
    {
        if (p_) p_->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.p_) {}
    CComPtr(CComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <class U>
        requires std::is_convertible_v<U*, T*>
    CComPtr(const CComPtr<U>& other) : CComPtr(static_cast<T*>(other.p_))
    {
    }
    ~CComPtr() { Release(); }

    CComPtr& operator=(const CComPtr& other)
    {
        if (this != std::addressof(other)) CComPtr(other).Swap(*this);
        return *this;
    }
    CComPtr& operator=(CComPtr&& other) noexcept
    {
        if (this != std::addressof(other)) {
            Release();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    CComPtr& operator=(T* p)
    {
        CComPtr(p).Swap(*this);
        return *this;
    }
    CComPtr& operator=(std::nullptr_t)
    {
        Release();
        return *this;
    }

    T* operator->() const { return p_; }
    T& operator*() const { return *p_; }
    operator T*() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    T* Get() const { return p_; }

    // For out-parameters: the pointer must be empty (as ATL asserts); an old value is released.
    T** operator&()
    {
        Release();
        return &p_;
    }

    // Drops the reference held, if any.
    void Release()
    {
        if (T* p = std::exchange(p_, nullptr)) p->Release();
    }
    // Takes over a reference without adding one / hands the reference out.
    void Attach(T* p)
    {
        Release();
        p_ = p;
    }
    T* Detach() { return std::exchange(p_, nullptr); }
    HRESULT CopyTo(T** out) const
    {
        if (!out) return E_POINTER;
        *out = p_;
        if (p_) p_->AddRef();
        return S_OK;
    }
    template <class Q>
    HRESULT QueryInterface(Q** out) const
    {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!p_) return E_POINTER;
        return p_->QueryInterface(platform::com::IidOf<Q>(), reinterpret_cast<void**>(out));
    }
    // True when both pointers reach the same object (compared through IUnknown).
    bool IsEqualObject(IUnknown* other) const;
    void Swap(CComPtr& other) noexcept { std::swap(p_, other.p_); }

private:
    template <class U>
    friend class CComPtr;
    T* p_ = nullptr;
};

// A CComPtr filled by QueryInterface from any interface pointer.
template <class T>
class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    CComQIPtr(std::nullptr_t) {}
    CComQIPtr(T* p) : CComPtr<T>(p) {}
    CComQIPtr(const CComQIPtr& other) : CComPtr<T>(other) {}
    template <class U>
        requires(!std::is_same_v<U, T>)
    CComQIPtr(U* p)
    {
        if (p) p->QueryInterface(platform::com::IidOf<T>(), reinterpret_cast<void**>(&*this));
    }
    template <class U>
        requires(!std::is_same_v<U, T>)
    CComQIPtr(const CComPtr<U>& p) : CComQIPtr(p.Get())
    {
    }
    CComQIPtr& operator=(const CComQIPtr& other)
    {
        CComPtr<T>::operator=(other);
        return *this;
    }
    CComQIPtr& operator=(T* p)
    {
        CComPtr<T>::operator=(p);
        return *this;
    }
    template <class U>
        requires(!std::is_same_v<U, T>)
    CComQIPtr& operator=(U* p)
    {
        CComQIPtr(p).Swap(*this);
        return *this;
    }
};

namespace platform::com {

// True when a and b are the same COM object: both null, or both answer the same IUnknown.
inline bool IsSameObject(IUnknown* a, IUnknown* b)
{
    if (a == b) return true;
    if (!a || !b) return false;
    CComPtr<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
    return ua && ua.Get() == ub.Get();
}

}  // namespace platform::com

template <class T>
bool CComPtr<T>::IsEqualObject(IUnknown* other) const
{
    return platform::com::IsSameObject(p_, other);
}
