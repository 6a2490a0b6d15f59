/*
 * Finds the cookie store behind a browser object, asks it for one cookie and copies the text into
 * the caller's buffer.
 */
#include "platform/browser/Cookies.h"

#include <cwchar>

BOOL InternetGetCookie(IUnknown* browser, const wchar_t* url, const wchar_t* name, wchar_t* data, DWORD* size)
{
    if (!browser || !url || !name || !size) return FALSE;
    CComPtr<ICookieStore> store;
    if (CComQIPtr<IServiceProvider> services(browser); services)
        services->QueryService(SID_SCookieStore, ICookieStore::iid, reinterpret_cast<void**>(&store));
    if (!store) browser->QueryInterface(ICookieStore::iid, reinterpret_cast<void**>(&store));
    if (!store) return FALSE;
    std::wstring cookie;
    if (store->GetCookie(url, name, &cookie) != S_OK || cookie.empty()) return FALSE;
    DWORD room = *size;
    *size = static_cast<DWORD>(cookie.size());
    // For "a=1" *size is already 3 here and the room must be at least 4, so a caller sizing its
    // buffer adds one.
    if (!data || room < cookie.size() + 1) return FALSE;
    std::wmemcpy(data, cookie.c_str(), cookie.size() + 1);
    return TRUE;
}
