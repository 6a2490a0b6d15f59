// The site that a tab gives its explorer bar: the bar's parent window (IOleWindow), focus
// notices (IInputObjectSite) and the tab's browser (IServiceProvider, SID_SWebBrowserApp).
#pragma once

#include "platform/browser/Browser.h"

namespace host {

// Keeps a counted reference to the browser until Detach is called, while the window is a plain
// handle that this class does not own or destroy.
class CBandSite final : public IOleWindow,
                        public IInputObjectSite,
                        public IServiceProvider,
                        public platform::com::CObjectRoot {
public:
    CBandSite(IUnknown* outer, HWND window, IWebBrowser2* browser) : CObjectRoot(outer), m_window(window), m_browser(browser) {}

    VANTRO_COM_DELEGATING_UNKNOWN

    HRESULT GetWindow(HWND* phwnd) override
    {
        if (!phwnd) return E_POINTER;
        *phwnd = m_window;
        // Without a window the caller gets a null handle together with E_FAIL.
        return m_window ? S_OK : E_FAIL;
    }
    HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT OnFocusChangeIS(IUnknown*, BOOL) override { return S_OK; }
    HRESULT QueryService(REFGUID service, REFIID riid, void** object) override
    {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Only the browser service is known, and the browser itself decides whether it supports
        // riid.
        if (service == SID_SWebBrowserApp && m_browser) return m_browser->QueryInterface(riid, object);
        return E_NOINTERFACE;
    }
    // Releases the browser, which also breaks a reference cycle if the browser's side holds this
    // site. Later browser queries give E_NOINTERFACE, while GetWindow still answers.
    void Detach() { m_browser = nullptr; }

protected:
    // Each interface base has its own address within the object, so the cast must come before the
    // conversion to void*.
    void* GetInterface(REFIID riid) override
    {
        if (riid == IID_IOleWindow) return static_cast<IOleWindow*>(this);
        if (riid == IID_IInputObjectSite) return static_cast<IInputObjectSite*>(this);
        if (riid == IID_IServiceProvider) return static_cast<IServiceProvider*>(this);
        return nullptr;
    }

private:
    HWND m_window;
    CComPtr<IWebBrowser2> m_browser;
};

}  // namespace host
