// IClassFactory and a class factory for one class of the core's objects.
#pragma once

#include "platform/com/ObjectRoot.h"

#include <atomic>
#include <functional>

#ifndef _WIN32  // on Windows: <unknwn.h>
struct IClassFactory : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("00000001-0000-0000-C000-000000000046");

    // pUnkOuter non-null asks for an aggregated object (then riid must be IID_IUnknown).
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) = 0;
    // TRUE adds a lock that keeps the server loaded, FALSE takes one away.
    virtual HRESULT LockServer(BOOL fLock) = 0;
};

inline constexpr IID IID_IClassFactory = IClassFactory::iid;
#endif

namespace platform::com {

// A class factory that creates objects with a creator function and counts LockServer calls
// on a counter the module owns (the module may unload while it is 0 and no object lives).
class CClassFactory final : public IClassFactory, public CObjectRoot {
public:
    using Creator = std::function<HRESULT(IUnknown* outer, REFIID riid, void** ppv)>;

    CClassFactory(IUnknown* outer, Creator creator, std::atomic<long>* lockCount)
        : CObjectRoot(outer), m_creator(std::move(creator)), m_lockCount(lockCount)
    {
    }

    VANTRO_COM_DELEGATING_UNKNOWN

    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppvObject) override
    {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        return m_creator ? m_creator(pUnkOuter, riid, ppvObject) : E_FAIL;
    }
    HRESULT LockServer(BOOL fLock) override
    {
        if (m_lockCount) {
            if (fLock)
                ++*m_lockCount;
            else
                --*m_lockCount;
        }
        return S_OK;
    }

    // A factory for T created with CreateComObject<T>.
    template <class T>
    static CComPtr<IClassFactory> For(std::atomic<long>* lockCount)
    {
        return MakeComObject<CClassFactory, IClassFactory>(
            Creator([](IUnknown* outer, REFIID riid, void** ppv) { return CreateComObject<T>(outer, riid, ppv); }),
            lockCount);
    }

protected:
    void* GetInterface(REFIID riid) override
    {
        return riid == IID_IClassFactory ? static_cast<IClassFactory*>(this) : nullptr;
    }

private:
    Creator m_creator;
    std::atomic<long>* m_lockCount;
};

}  // namespace platform::com
