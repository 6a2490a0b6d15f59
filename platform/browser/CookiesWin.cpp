#include "platform/browser/Cookies.h"

#include <cwchar>
#include <string>
#include <string_view>

namespace {

// The cookie `name` from the platform's "a=1; b=2" list of all cookies for the URL.
std::wstring FindCookie(std::wstring_view all, std::wstring_view name)
{
    while (!all.empty()) {
        const std::size_t end = all.find(L';');
        std::wstring_view item = all.substr(0, end);
        all = end == std::wstring_view::npos ? std::wstring_view() : all.substr(end + 1);
        while (!item.empty() && item.front() == L' ')
            item.remove_prefix(1);
        if (item.size() > name.size() && item.substr(0, name.size()) == name && item[name.size()] == L'=')
            return std::wstring(item);
    }
    return {};
}

} // namespace

BOOL InternetGetCookie(IUnknown*, const wchar_t* url, const wchar_t* name, wchar_t* data, DWORD* size)
{
    if (!url || !name || !*name || !size)
        return FALSE;
    // The platform leaves the cookie's name unused and answers the whole list for the URL.
    DWORD needed = 0;
    if (!InternetGetCookieW(url, nullptr, nullptr, &needed) && GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return FALSE;
    std::wstring all(needed + 1, L'\0');
    DWORD length = static_cast<DWORD>(all.size());
    if (!InternetGetCookieW(url, nullptr, all.data(), &length))
        return FALSE;
    all.resize(std::wcslen(all.c_str()));
    const std::wstring cookie = FindCookie(all, name);
    if (cookie.empty())
        return FALSE;
    const DWORD room = *size;
    *size = static_cast<DWORD>(cookie.size());
    if (!data || room < cookie.size() + 1)
        return FALSE;
    std::wmemcpy(data, cookie.c_str(), cookie.size() + 1);
    return TRUE;
}
