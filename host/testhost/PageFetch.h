// A page fetched the way the browser fetches it: WinINet, with the system's proxy settings,
// from the server (never the cache), following redirects.
#pragma once

#include <string>

namespace testhost {

struct FetchedPage {
    bool reached = false;   // the server answered
    unsigned long status = 0;  // HTTP status, 0 when unreached
    unsigned long error = 0;   // WinINet error when unreached
    std::wstring url;       // after redirects
    std::wstring markup;    // decoded by the answer's character set (UTF-8 when none is named)
};

FetchedPage FetchPage(const std::wstring& url);

} // namespace testhost
