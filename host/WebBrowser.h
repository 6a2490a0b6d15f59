// The browser object of a tab, and of each frame inside its page: IWebBrowser2 on the tab's
// Chromium page. The tab's object is the source of DWebBrowserEvents2 for the page and every
// frame; a frame's object answers the same calls for its own frame.
#pragma once

#include "host/HtmlDocument.h"
#include "platform/browser/Browser.h"
#include "platform/browser/MarkupReadAhead.h"

#include <memory>
#include <string>

namespace host {

// What a browser object asks of its tab. Called on the tab's thread.
class ITabHost {
public:
    virtual ~ITabHost() = default;
    virtual CChromiumPage& Page() = 0;
    virtual HWND FrameWindow() = 0;
    virtual DocumentContextPtr DocumentFor(const std::string& frameId) = 0;
    virtual void OpenInNewTab(const std::string& url) = 0;
    // Navigates the page ("") or a frame of this tab.
    virtual void NavigateFrame(const std::string& url, const std::string& frameId) = 0;
    virtual HRESULT ShowBand(const CLSID& clsid, bool show) = 0;
    virtual void RequestClose() = 0;
    // Calls `onCopy` (on the tab's thread) with the body's markup read ahead for the document
    // being loaded, once it is in; an empty function drops the one given before.
    virtual void WhenBodyMarkupReadAhead(std::function<void(std::shared_ptr<const std::string>)> onCopy) = 0;
};

class CWebBrowser final : public IWebBrowser2,
                          public IConnectionPointContainer,
                          public IServiceProvider,
                          public ICookieStore,
                          public IBodyMarkupReadAhead,
                          public platform::com::CObjectRoot {
public:
    // frameId "" is the tab's own browser (the top-level document).
    CWebBrowser(IUnknown* outer, ITabHost* host, std::string frameId);
    ~CWebBrowser() override;

    VANTRO_COM_DELEGATING_UNKNOWN

    VANTRO_COM_UNSCRIPTED_DISPATCH

    HRESULT Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                      VARIANT* Headers) override;
    HRESULT get_HWND(SHANDLE_PTR* pHWND) override;
    HRESULT get_LocationURL(BSTR* LocationURL) override;
    HRESULT get_Document(IDispatch** ppDisp) override;
    HRESULT ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize) override;
    HRESULT Quit() override;

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override
    {
        return platform::com::EnumerateConnectionPoints(this, {DIID_DWebBrowserEvents2}, ppEnum);
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override;
    HRESULT QueryService(REFGUID service, REFIID riid, void** object) override;
    HRESULT GetCookie(const std::wstring& url, const std::wstring& name, std::wstring* cookie) override;
    HRESULT ReadBodyMarkupAhead() override;
    HRESULT WhenBodyMarkupReadAhead(std::function<void(std::shared_ptr<const std::string>)> onCopy) override;

    platform::com::CConnectionPoint& Events() { return m_events; }
    const std::string& FrameId() const { return m_frameId; }
    // The tab is gone: every call fails from now on and the subscribers are dropped.
    void Detach();

protected:
    void* GetInterface(REFIID riid) override;

private:
    ITabHost* m_host;
    std::string m_frameId;
    platform::com::CConnectionPoint m_events{this, DIID_DWebBrowserEvents2};
};

}  // namespace host
