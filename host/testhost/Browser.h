// The browser object the test host hands to helpers and bands, as Internet Explorer does:
// IWebBrowser2 with the DWebBrowserEvents2 connection point, IServiceProvider (the browser
// itself for SID_SWebBrowserApp) and IOleWindow (the frame window). Navigation, the
// explorer bar and the status text are the host's (IBrowserHost); every method nobody here
// needs answers E_NOTIMPL.
#pragma once

#include "host/testhost/Com.h"
#include "host/testhost/ConnectionPoint.h"
#include "host/testhost/NotImpl.h"

#include <exdispid.h>

#include <string>

namespace testhost {

// What the browser object asks of the program that plays the browser.
class IBrowserHost {
public:
    virtual ~IBrowserHost() = default;
    // A navigation the page or an add-on asked for; it runs after the current event.
    virtual void RequestNavigate(const std::wstring& url, LONG flags) = 0;
    virtual HWND FrameWindow() const = 0;
    // The current document (IHTMLDocument2), or null before the first page.
    virtual IDispatch* CurrentDocument() const = 0;
    virtual std::wstring CurrentUrl() const = 0;
    virtual std::wstring CurrentTitle() const = 0;
    virtual HRESULT ShowBar(const CLSID& clsid, bool show) = 0;
    virtual std::wstring StatusText() const = 0;
    virtual void SetStatusText(const std::wstring& text) = 0;
    virtual void Quit() = 0;
};

class CWebBrowser final : public CNotImplIWebBrowser2,
                          public IConnectionPointContainer,
                          public IServiceProvider,
                          public IOleWindow {
public:
    explicit CWebBrowser(IBrowserHost& host);
    ~CWebBrowser();
    TESTHOST_IUNKNOWN
    TESTHOST_NO_TYPEINFO

    // The host is going: calls after this fail.
    void Disconnect() { m_host = nullptr; }
    size_t EventSinkCount() const { return m_events->SinkCount(); }

    // Events, with the arguments as Internet Explorer passes them. FireBeforeNavigate2 and
    // FireNavigateError answer whether a sink cancelled the navigation. The events of a frame
    // of the page come through here too, with the frame's own browser object as the source.
    bool FireBeforeNavigate2(const std::wstring& url, LONG flags, IDispatch* source = nullptr);
    void FireNavigateComplete2(const std::wstring& url, IDispatch* source = nullptr)
    {
        FireUrlEvent(DISPID_NAVIGATECOMPLETE2, url, source);
    }
    void FireDocumentComplete(const std::wstring& url, IDispatch* source = nullptr)
    {
        FireUrlEvent(DISPID_DOCUMENTCOMPLETE, url, source);
    }
    bool FireNavigateError(const std::wstring& url, LONG status);
    void FireOnQuit();

    // IWebBrowser
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                       VARIANT* Headers) override;
    HRESULT STDMETHODCALLTYPE Stop() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch** ppDisp) override;
    HRESULT STDMETHODCALLTYPE get_Parent(IDispatch** ppDisp) override;
    HRESULT STDMETHODCALLTYPE get_Container(IDispatch** ppDisp) override;
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) override;
    HRESULT STDMETHODCALLTYPE get_TopLevelContainer(VARIANT_BOOL* pBool) override;
    HRESULT STDMETHODCALLTYPE get_Type(BSTR* Type) override;
    HRESULT STDMETHODCALLTYPE get_Left(LONG* pl) override;
    HRESULT STDMETHODCALLTYPE get_Top(LONG* pl) override;
    HRESULT STDMETHODCALLTYPE get_Width(LONG* pl) override;
    HRESULT STDMETHODCALLTYPE get_Height(LONG* pl) override;
    HRESULT STDMETHODCALLTYPE get_LocationName(BSTR* LocationName) override;
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* LocationURL) override;
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* pBool) override;
    // IWebBrowserApp
    HRESULT STDMETHODCALLTYPE Quit() override;
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* Name) override;
    HRESULT STDMETHODCALLTYPE get_HWND(SHANDLE_PTR* pHWND) override;
    HRESULT STDMETHODCALLTYPE get_FullName(BSTR* FullName) override;
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* pBool) override;
    HRESULT STDMETHODCALLTYPE get_StatusBar(VARIANT_BOOL* pBool) override;
    HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* StatusText) override;
    HRESULT STDMETHODCALLTYPE put_StatusText(BSTR StatusText) override;
    // IWebBrowser2
    HRESULT STDMETHODCALLTYPE Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                        VARIANT* Headers) override;
    HRESULT STDMETHODCALLTYPE ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) override;
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* plReadyState) override;
    HRESULT STDMETHODCALLTYPE get_Offline(VARIANT_BOOL* pbOffline) override;
    HRESULT STDMETHODCALLTYPE get_Silent(VARIANT_BOOL* pbSilent) override;
    HRESULT STDMETHODCALLTYPE get_RegisterAsBrowser(VARIANT_BOOL* pbRegister) override;
    HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL* Value) override;
    // IConnectionPointContainer: DWebBrowserEvents2
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;
    // IServiceProvider
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** ppv) override;
    // IOleWindow
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

private:
    void* Find(REFIID riid);
    void FireUrlEvent(DISPID dispid, const std::wstring& url, IDispatch* source);
    HRESULT Flag(VARIANT_BOOL* out, bool value) const;
    HRESULT FrameRect(LONG* out, int which) const;

    IBrowserHost* m_host;
    ComPtr<CConnectionPoint> m_events;
};

// The site of an explorer bar: its host window, the browser's services, focus notes.
class CBandSite final : public IOleWindow, public IServiceProvider, public IInputObjectSite {
public:
    CBandSite(HWND window, ComPtr<CWebBrowser> browser) : m_window(window), m_browser(std::move(browser)) {}
    TESTHOST_IUNKNOWN

    HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID riid, void** ppv) override;
    HRESULT STDMETHODCALLTYPE OnFocusChangeIS(IUnknown*, BOOL) override { return S_OK; }

private:
    void* Find(REFIID riid);

    HWND m_window;
    ComPtr<CWebBrowser> m_browser;
};

} // namespace testhost
