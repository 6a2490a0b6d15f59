// Reference counting, identity and aggregation for objects of the core, and their creation.
//
// A class derives from its interfaces and from platform::com::CObjectRoot, answers its own
// interfaces in GetInterface (never IUnknown: the root answers that) and puts
// VANTRO_COM_DELEGATING_UNKNOWN in its body, which implements QueryInterface, AddRef and
// Release of all its interfaces at once:
//
//     class CThing : public IDispatch, public IObjectWithSite, public platform::com::CObjectRoot {
//     public:
//         explicit CThing(IUnknown* outer) : CObjectRoot(outer) {}
//         VANTRO_COM_DELEGATING_UNKNOWN
//     protected:
//         void* GetInterface(REFIID riid) override { ... return static_cast<IDispatch*>(this); ... }
//     };
//     CreateComObject<CThing>(outer, riid, ppv);
//
// Not aggregated, the object's identity is its inner unknown, and its interfaces count
// references on it. Aggregated, every interface delegates to the outer unknown (identity and
// lifetime are the outer object's), and the outer object holds the inner unknown, which
// answers the inner object's interfaces and owns its lifetime.
#pragma once

#include "platform/com/Unknown.h"

#include <atomic>
#include <new>

namespace platform::com {

class CObjectRoot {
public:
    explicit CObjectRoot(IUnknown* outer = nullptr) : m_inner(this), m_outer(outer) {}
    CObjectRoot(const CObjectRoot&) = delete;
    CObjectRoot& operator=(const CObjectRoot&) = delete;
    virtual ~CObjectRoot() = default;

    // The non-delegating unknown: what an outer object keeps of an aggregated object, and
    // the identity of an object that is not aggregated.
    IUnknown* InnerUnknown() { return &m_inner; }
    // The unknown that decides identity and lifetime: the outer one when aggregated.
    IUnknown* ControllingUnknown() { return m_outer ? m_outer : &m_inner; }
    bool IsAggregated() const { return m_outer != nullptr; }

    HRESULT DelegatingQueryInterface(REFIID riid, void** ppv) { return ControllingUnknown()->QueryInterface(riid, ppv); }
    ULONG DelegatingAddRef() { return ControllingUnknown()->AddRef(); }
    ULONG DelegatingRelease() { return ControllingUnknown()->Release(); }

    // The current count of the inner unknown (for tests and diagnostics).
    ULONG InnerRefCount() const { return m_count.load(); }

protected:
    // The interface pointer for riid (without a reference added), or null.
    virtual void* GetInterface(REFIID riid) = 0;
    // Called once, right after construction inside CreateComObject; a failure destroys the
    // object and is returned to the creator.
    virtual HRESULT FinalConstruct() { return S_OK; }

private:
    template <class T, class... Args>
    friend HRESULT CreateComObject(IUnknown* outer, REFIID riid, void** ppv, Args&&... args);

    struct CInner final : IUnknown {
        explicit CInner(CObjectRoot* owner) : owner(owner) {}
        HRESULT QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            void* p = riid == IID_IUnknown ? static_cast<IUnknown*>(this) : owner->GetInterface(riid);
            if (!p) return E_NOINTERFACE;
            // The interface counts on the controlling unknown (this one unless aggregated).
            if (riid == IID_IUnknown)
                AddRef();
            else
                owner->DelegatingAddRef();
            *ppv = p;
            return S_OK;
        }
        ULONG AddRef() override { return ++owner->m_count; }
        ULONG Release() override
        {
            ULONG left = --owner->m_count;
            if (left == 0) delete owner;
            return left;
        }
        CObjectRoot* owner;
    };

    CInner m_inner;
    IUnknown* m_outer;  // not owned: the outer object owns us
    std::atomic<ULONG> m_count{0};
};

// Creates T(outer, args...) and answers riid from it. With an outer unknown only IUnknown
// may be asked for (CLASS_E_NOAGGREGATION otherwise), and the inner unknown is returned.
template <class T, class... Args>
HRESULT CreateComObject(IUnknown* outer, REFIID riid, void** ppv, Args&&... args)
{
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
    T* object = new (std::nothrow) T(outer, std::forward<Args>(args)...);
    if (!object) return E_OUTOFMEMORY;
    CObjectRoot* root = object;
    IUnknown* inner = root->InnerUnknown();
    inner->AddRef();  // keeps the object alive through FinalConstruct and the query
    HRESULT hr = root->FinalConstruct();
    if (SUCCEEDED(hr)) hr = inner->QueryInterface(riid, ppv);
    inner->Release();  // destroys the object when the construction or the query failed
    return hr;
}

// Creates a non-aggregated T and returns it as a CComPtr of interface I.
template <class T, class I, class... Args>
CComPtr<I> MakeComObject(Args&&... args)
{
    CComPtr<I> result;
    CreateComObject<T>(nullptr, IidOf<I>(), reinterpret_cast<void**>(&result), std::forward<Args>(args)...);
    return result;
}

}  // namespace platform::com

// QueryInterface, AddRef and Release of every interface of the class, through the root.
#define VANTRO_COM_DELEGATING_UNKNOWN                                                               \
    HRESULT QueryInterface(REFIID riid, void** ppv) override                                        \
    {                                                                                               \
        return this->DelegatingQueryInterface(riid, ppv);                                           \
    }                                                                                               \
    ULONG AddRef() override { return this->DelegatingAddRef(); }                                    \
    ULONG Release() override { return this->DelegatingRelease(); }
