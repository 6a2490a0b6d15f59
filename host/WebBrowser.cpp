/*
 * Answers the IWebBrowser2 calls of one document in a tab by handing them to the tab's ITabHost,
 * with m_frameId naming the document: empty for the page itself, otherwise a frame. The host
 * pointer is borrowed. Once Detach has nulled it the object can live on in clients' hands, so
 * methods that use the host test it first. Text is converted here between the wide strings of COM
 * and the UTF-8 the host works with.
 */
#include "host/WebBrowser.h"

#include "platform/text/Text.h"

#include <algorithm>

namespace host {

using platform::cdp::CCdpError;

CWebBrowser::CWebBrowser(IUnknown* outer, ITabHost* host, std::string frameId)
    : CObjectRoot(outer), m_host(host), m_frameId(std::move(frameId))
{
}

CWebBrowser::~CWebBrowser() { m_events.Clear(); }

void CWebBrowser::Detach()
{
    m_host = nullptr;
    m_events.Clear();
}

// Each interface is a separate base with its own address inside the object, so the cast must name
// the exact base before the pointer becomes void*. IDispatch is answered through IWebBrowser2,
// which derives from it.
void* CWebBrowser::GetInterface(REFIID riid)
{
    if (riid == IID_IDispatch || riid == IID_IWebBrowser2) return static_cast<IWebBrowser2*>(this);
    if (riid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    if (riid == IID_IServiceProvider) return static_cast<IServiceProvider*>(this);
    if (riid == ICookieStore::iid) return static_cast<ICookieStore*>(this);
    if (riid == IID_IBodyMarkupReadAhead) return static_cast<IBodyMarkupReadAhead*>(this);
    return nullptr;
}

HRESULT CWebBrowser::Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT*, VARIANT*)
{
    if (!m_host) return E_FAIL;
    if (!URL) return E_INVALIDARG;
    std::string url = platform::WideToUtf8(platform::com::VariantText(URL));
    if (url.empty()) return E_INVALIDARG;
    LONG flags = platform::com::VariantLong(Flags, 0);
    // One of the three flags is enough. The new tab gets only the address, so m_frameId matters
    // just for navigation in place.
    if (flags & (navOpenInNewTab | navOpenInNewWindow | navOpenInBackgroundTab)) {
        m_host->OpenInNewTab(url);
        return S_OK;
    }
    m_host->NavigateFrame(url, m_frameId);
    return S_OK;
}

HRESULT CWebBrowser::get_HWND(SHANDLE_PTR* pHWND)
{
    if (!pHWND) return E_POINTER;
    *pHWND = reinterpret_cast<SHANDLE_PTR>(m_host ? m_host->FrameWindow() : nullptr);
    return *pHWND ? S_OK : E_FAIL;
}

HRESULT CWebBrowser::get_LocationURL(BSTR* LocationURL)
{
    if (!LocationURL) return E_POINTER;
    *LocationURL = nullptr;
    if (!m_host) return E_FAIL;
    return platform::com::ReturnBstr(platform::Utf8ToWide(m_host->Page().FrameUrl(m_frameId)), LocationURL);
}

HRESULT CWebBrowser::get_Document(IDispatch** ppDisp)
{
    if (!ppDisp) return E_POINTER;
    *ppDisp = nullptr;
    if (!m_host) return E_FAIL;
    DocumentContextPtr context = m_host->DocumentFor(m_frameId);
    // S_FALSE passes SUCCEEDED, so callers must test the returned pointer as well as the result.
    if (!context) return S_FALSE;
    *ppDisp = MakeDocument(context).Detach();
    return *ppDisp ? S_OK : E_FAIL;
}

HRESULT CWebBrowser::ReadBodyMarkupAhead()
{
    if (!m_host) return E_FAIL;
    if (!m_frameId.empty()) return S_FALSE;
    m_host->Page().ReadBodyMarkupAhead(true);
    return S_OK;
}

HRESULT CWebBrowser::WhenBodyMarkupReadAhead(std::function<void(std::shared_ptr<const std::string>)> onCopy)
{
    // Dropping a callback after Detach counts as success, so a client can always withdraw its
    // function while shutting down.
    if (!m_host) return onCopy ? E_FAIL : S_OK;
    if (!m_frameId.empty()) return S_FALSE;
    m_host->WhenBodyMarkupReadAhead(std::move(onCopy));
    return S_OK;
}

HRESULT CWebBrowser::ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT*)
{
    if (!m_host) return E_FAIL;
    if (!pvaClsid) return E_INVALIDARG;
    auto clsid = platform::com::GuidFromString(platform::com::VariantText(pvaClsid));
    if (!clsid) return E_INVALIDARG;
    // A null pointer means show; otherwise zero hides and any other number shows.
    bool show = pvarShow ? platform::com::VariantLong(pvarShow, 0) != 0 : true;
    return m_host->ShowBand(*clsid, show);
}

HRESULT CWebBrowser::Quit()
{
    if (!m_host) return E_FAIL;
    m_host->RequestClose();
    return S_OK;
}

HRESULT CWebBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** point)
{
    if (!point) return E_POINTER;
    *point = nullptr;
    if (riid != DIID_DWebBrowserEvents2) return CONNECT_E_NOCONNECTION;
    *point = &m_events;
    (*point)->AddRef();
    return S_OK;
}

HRESULT CWebBrowser::QueryService(REFGUID service, REFIID riid, void** object)
{
    if (!object) return E_POINTER;
    *object = nullptr;
    if (service == SID_SWebBrowserApp || service == SID_SCookieStore) return QueryInterface(riid, object);
    return E_NOINTERFACE;
}

HRESULT CWebBrowser::GetCookie(const std::wstring& url, const std::wstring& name, std::wstring* cookie)
{
    if (!cookie) return E_POINTER;
    cookie->clear();
    if (!m_host) return E_FAIL;
    std::string all;
    try {
        all = m_host->Page().Cookies(platform::WideToUtf8(url));
    } catch (const CCdpError&) {
        return E_FAIL;
    }
    // The equals sign belongs to the prefix, so a search for "id" does not stop at "idx=1".
    const std::string wanted = platform::WideToUtf8(name) + "=";
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find("; ", start);
        // For "a=1; b=2" the first pass finds the separator at 3, takes "a=1" and resumes at 5;
        // the second finds none and takes the rest.
        std::string item = all.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The first match wins, and the caller gets the whole "name=value" pair, not the value
        // alone.
        if (item.rfind(wanted, 0) == 0) {
            *cookie = platform::Utf8ToWide(item);
            return S_OK;
        }
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return S_FALSE;
}

}  // namespace host
