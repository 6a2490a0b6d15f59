// The browser's cookie store. A browser object (or a site) answers it through
// IServiceProvider::QueryService(SID_SCookieStore, ICookieStore::iid), or directly through
// QueryInterface.
//
// On Windows the store is the platform's own, WinINet's, which the browser shares: `browser`
// is not asked.
#pragma once

#ifdef _WIN32
#include <windows.h>
#include <unknwn.h>
#include <wininet.h>
// Here the name is the call below; the platform's own is InternetGetCookieW.
#undef InternetGetCookie
#else
#include "platform/com/Com.h"

struct ICookieStore : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("7C5D6E2B-41A8-4F0B-9E1D-3B6A2C8F5D10");

    // The cookie `name` that the store would send to `url`, as the text "name=value";
    // S_FALSE and an empty text when there is none.
    virtual HRESULT GetCookie(const std::wstring& url, const std::wstring& name, std::wstring* cookie) = 0;
};

inline constexpr GUID SID_SCookieStore = ICookieStore::iid;
#endif

// As the platform's InternetGetCookie, on the cookie store of `browser`: writes "name=value"
// with its terminating zero into data (size: its room in characters, in: the room, out: the
// characters needed without the zero) and returns TRUE; FALSE when browser has no store, no
// such cookie exists or the room is too small (then *size holds what is needed).
BOOL InternetGetCookie(IUnknown* browser, const wchar_t* url, const wchar_t* name, wchar_t* data, DWORD* size);
