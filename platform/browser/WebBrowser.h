// The browser object a helper is given as its site: IWebBrowser2, and the service ids under
// which a site answers for the browser.
//
// A host implements these on its real browser; the add-on only calls them. Every call may
// fail with an HRESULT; callers treat failures as "nothing happened". On Windows these are
// the declarations of <exdisp.h> and <shlguid.h>; on Linux the methods that the add-on and the
// hosts call, with the same signatures.
#pragma once

#include "platform/com/Com.h"

#ifdef _WIN32
#include <exdisp.h>
#include <shlguid.h>
#else
// A window handle as a number (the handle's bits), as get_HWND answers it.
typedef std::intptr_t LONG_PTR;
typedef LONG_PTR SHANDLE_PTR;

// Flags of Navigate2 (VT_I4 in its second variant).
enum BrowserNavConstants : LONG {
    navOpenInNewWindow = 0x1,
    navNoHistory = 0x2,
    navNoReadFromCache = 0x4,
    navNoWriteToCache = 0x8,
    navOpenInNewTab = 0x800,
    navOpenInBackgroundTab = 0x1000,
};

struct IWebBrowser2 : IDispatch {
    static constexpr IID iid = platform::com::MakeGuid("D30C1661-CDAF-11D0-8A3E-00C04FC9E26E");

    // URL: VT_BSTR (or a reference to one). Flags: VT_I4 of BrowserNavConstants, or empty.
    // TargetFrameName, PostData, Headers: VT_BSTR, or empty / VT_I4 0 for none. Returns once
    // the navigation is started; its events arrive later on the browser's thread, never
    // from inside this call. With navOpenInNewTab the address opens in a new tab of the
    // same window and this browser keeps its page.
    virtual HRESULT Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                              VARIANT* Headers) = 0;
    // The handle of the browser's top-level window (the same for every tab of a window).
    virtual HRESULT get_HWND(SHANDLE_PTR* pHWND) = 0;
    // The address of the page shown (of the top-level document).
    virtual HRESULT get_LocationURL(BSTR* LocationURL) = 0;
    // The current document: an object answering IHTMLDocument2/3/5 for an HTML page; null
    // (S_FALSE) while none is loaded.
    virtual HRESULT get_Document(IDispatch** ppDisp) = 0;
    // Shows or hides an explorer bar. pvaClsid: the bar's CLSID as VT_BSTR in braced form;
    // pvarShow: VT_BOOL (or VT_I4) true to show, false to hide; pvarSize: VT_I4, 0 for the
    // default size.
    virtual HRESULT ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) = 0;
    // Closes the browser (its tab, or the window with its last tab).
    virtual HRESULT Quit() = 0;
};

inline constexpr IID IID_IWebBrowser2 = IWebBrowser2::iid;

// Service ids for IServiceProvider::QueryService on a site.
// SID_SWebBrowserApp: the browser (ask for IID_IWebBrowser2).
inline constexpr GUID SID_SWebBrowserApp = platform::com::MakeGuid("0002DF05-0000-0000-C000-000000000046");
#endif
