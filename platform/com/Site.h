// IObjectWithSite (how a host hands an object its container) and IServiceProvider (how an
// object asks its container for services).
#pragma once

#include "platform/com/Unknown.h"

#ifdef _WIN32
#include <ocidl.h>
#include <servprov.h>
#else
struct IObjectWithSite : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("FC4801A3-2BA9-11CF-A229-00AA003D7352");

    // A site, or null to detach.
    virtual HRESULT SetSite(IUnknown* pUnkSite) = 0;
    // The site of the last SetSite asked for riid; E_FAIL (and null) when there is none.
    virtual HRESULT GetSite(REFIID riid, void** ppvSite) = 0;
};

struct IServiceProvider : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("6D5140C1-7436-11CE-8034-00AA006009FA");

    virtual HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppvObject) = 0;
};

inline constexpr IID IID_IObjectWithSite = IObjectWithSite::iid;
inline constexpr IID IID_IServiceProvider = IServiceProvider::iid;
#endif
