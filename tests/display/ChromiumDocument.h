// The browser object and the document calls of the overlay, carried out in a real Chromium
// page through its DevTools connection. Elements are the page's own objects, held as remote
// object ids. As in the old browser, a deferred script inserted with insertAdjacentHTML runs,
// and res:// addresses in what is written resolve to the module's pictures.
#pragma once

#include "host/ChromiumPage.h"
#include "platform/browser/Browser.h"

namespace displaytest {

// The browser object of one page; its document is the page's current document.
CComPtr<IWebBrowser2> MakeChromiumBrowser(host::CChromiumPage& page);

} // namespace displaytest
