// An in-memory browser for unit tests of code that is handed an IWebBrowser2 as its site.
//
// A top-level CFakeBrowser has frames (CFakeBrowser objects of their own identity) and a
// current document. Navigations are driven by the test: Load() runs one whole top-level or
// frame navigation, firing BeforeNavigate2, NavigateComplete2 and DocumentComplete with the
// browser's real DISPIDs through its DWebBrowserEvents2 connection point (the frames'
// events fire on the top-level browser's point, with the frame as first argument, as the
// real browser does). Navigate2 calls made by the code under test are recorded and queued;
// RunPending() carries out the queued navigations of this tab, as the browser's message loop
// would after the call returned. New-tab navigations are only recorded.
#pragma once

#include "platform/browser/fake/FakeDom.h"

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace platform::browser::fake {

// One Navigate2 call as the browser received it.
struct NavigateCall {
    std::wstring url;
    CComVariant flags, targetFrame, postData, headers;  // the variants as passed (VT_EMPTY for a null pointer)
    LONG Flags() const { return platform::com::VariantLong(&flags); }
};

// One ShowBrowserBar call.
struct BrowserBarCall {
    CComVariant clsid, show, size;
};

class CFakeBrowser final : public IWebBrowser2,
                           public IConnectionPointContainer,
                           public IServiceProvider,
                           public ICookieStore,
                           public platform::com::CObjectRoot {
public:
    CFakeBrowser(IUnknown* outer, CFakeBrowser* top);
    ~CFakeBrowser() override;
    // A top-level browser (one tab) in a window with the handle given (a unique one if null).
    static CComPtr<CFakeBrowser> Create(HWND window = nullptr);

    VANTRO_COM_DELEGATING_UNKNOWN
    VANTRO_COM_UNSCRIPTED_DISPATCH

    // IWebBrowser2
    HRESULT Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                      VARIANT* Headers) override;
    HRESULT get_HWND(SHANDLE_PTR* pHWND) override;
    HRESULT get_LocationURL(BSTR* LocationURL) override;
    HRESULT get_Document(IDispatch** ppDisp) override;
    HRESULT ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) override;
    HRESULT Quit() override;
    // IConnectionPointContainer: DWebBrowserEvents2 (top-level browsers only)
    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        return platform::com::EnumerateConnectionPoints(this, {DIID_DWebBrowserEvents2}, ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;
    // IServiceProvider: SID_SWebBrowserApp (this browser), SID_SCookieStore
    HRESULT QueryService(REFGUID guidService, REFIID riid, void** ppvObject) override;
    // ICookieStore (the window's store, shared by its frames)
    HRESULT GetCookie(const std::wstring& url, const std::wstring& name, std::wstring* cookie) override;

    // ---- Test side.
    IDispatch* AsDispatch() { return static_cast<IWebBrowser2*>(this); }
    CFakeBrowser* Top() { return m_top ? m_top : this; }
    // A frame inside the current page, with its own identity.
    CComPtr<CFakeBrowser> AddFrame();
    // One navigation of this browser (top level or frame) to url with a page of bodyHtml
    // (the page registered with SetPage when not given). Returns false when a sink cancelled
    // it in BeforeNavigate2 (then the page stays). The frames of a top-level page are
    // dropped by its navigation.
    bool Load(const std::wstring& url, std::optional<std::wstring> bodyHtml = std::nullopt);
    // The single events, for tests that need them apart.
    bool FireBeforeNavigate2(const std::wstring& url);
    void FireDocumentComplete(const std::wstring& url);
    // Carries out the queued same-tab navigations (including those that their own events
    // queue); returns how many ran.
    int RunPending();
    // The markup Load uses for an address.
    void SetPage(const std::wstring& url, const std::wstring& bodyHtml) { m_pages[url] = bodyHtml; }
    // Puts a document in place without events (any dispatch object, e.g. a non-HTML one).
    void SetDocument(CComPtr<IDispatch> document) { m_document = std::move(document); }
    CFakeDocument* Document();  // the current document if it is a CFakeDocument
    // A cookie of the window's store, sent to addresses of host (exact, any letter case)
    // whose path starts with path.
    void SetCookie(const std::wstring& host, const std::wstring& path, const std::wstring& name,
                   const std::wstring& value);
    // Makes FindConnectionPoint fail (a browser whose events cannot be subscribed).
    void SetEventsUnavailable(bool unavailable) { m_eventsUnavailable = unavailable; }
    size_t EventSubscribers() const { return m_events.SinkCount(); }

    std::vector<NavigateCall> navigateCalls;    // every Navigate2 call, in order
    std::vector<std::wstring> openedTabs;       // addresses of navOpenInNewTab/Window calls
    std::vector<BrowserBarCall> browserBarCalls;
    bool quit = false;

protected:
    void* GetInterface(REFIID riid) override;

private:
    CFakeBrowser* m_top;  // null for a top-level browser; the top owns its frames
    HWND m_window = nullptr;
    std::wstring m_location;
    CComPtr<IDispatch> m_document;
    std::vector<CComPtr<CFakeBrowser>> m_frames;
    std::deque<std::wstring> m_pending;
    std::map<std::wstring, std::wstring> m_pages;
    std::vector<std::tuple<std::wstring, std::wstring, std::wstring, std::wstring>> m_cookies;  // host, path, name, value
    bool m_eventsUnavailable = false;
    platform::com::CConnectionPoint m_events;
};

}  // namespace platform::browser::fake
