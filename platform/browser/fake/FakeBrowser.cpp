/*
 * An in-memory browser that records the calls made on it, serves stored markup as pages and fires
 * the browser events itself. Navigate2 only queues an address; RunPending later takes it from the
 * queue and gives it to Load, which announces the navigation, builds the document and reports
 * completion. Frames are objects of the same class that refer to the top browser: events, cookies,
 * opened tabs and the window handle go through the top, while location, document and queue belong
 * to each object.
 */
#include "platform/browser/fake/FakeBrowser.h"

#include <atomic>
#include <cwctype>

namespace platform::browser::fake {

using platform::com::CreateComObject;

namespace {

std::wstring Lower(std::wstring s)
{
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// Host (without port) and path of an address "scheme://host[:port]/path?query".
std::pair<std::wstring, std::wstring> HostAndPath(const std::wstring& url)
{
    size_t scheme = url.find(L"://");
    size_t start = scheme == std::wstring::npos ? 0 : scheme + 3;
    size_t end = url.find_first_of(L"/?#", start);
    std::wstring authority = url.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    // The user part goes first, since it may hold a colon itself: "u:p@Host:80" becomes "Host:80"
    // here and "Host" on the next line.
    if (size_t at = authority.rfind(L'@'); at != std::wstring::npos) authority = authority.substr(at + 1);
    if (size_t colon = authority.find(L':'); colon != std::wstring::npos) authority = authority.substr(0, colon);
    // An address whose host is followed by nothing, or directly by a query or fragment, gets the
    // path "/", so the path returned always starts with a slash.
    std::wstring path = end == std::wstring::npos || url[end] != L'/' ? L"/" : url.substr(end);
    if (size_t q = path.find_first_of(L"?#"); q != std::wstring::npos) path = path.substr(0, q);
    return {Lower(authority), path};
}

// A null argument becomes an empty variant, so the recorded calls do not tell the two apart.
CComVariant Copy(const VARIANT* v) { return v ? CComVariant(platform::com::Deref(*v)) : CComVariant(); }

}  // namespace

CFakeBrowser::CFakeBrowser(IUnknown* outer, CFakeBrowser* top)
    : CObjectRoot(outer), m_top(top), m_events(this, DIID_DWebBrowserEvents2)
{
}

CFakeBrowser::~CFakeBrowser() { m_events.Clear(); }

CComPtr<CFakeBrowser> CFakeBrowser::Create(HWND window)
{
    // Made-up handles that only need to differ: the first browser without a window of its own gets
    // 0x10000, the next 0x10010.
    static std::atomic<std::uintptr_t> nextWindow{0x10000};
    CComPtr<IWebBrowser2> browser;
    CreateComObject<CFakeBrowser>(nullptr, IID_IWebBrowser2, reinterpret_cast<void**>(&browser),
                                  static_cast<CFakeBrowser*>(nullptr));
    // The downcast holds because GetInterface answers IID_IWebBrowser2 with this object's own
    // base.
    CComPtr<CFakeBrowser> impl(static_cast<CFakeBrowser*>(browser.Get()));
    impl->m_window = window ? window : reinterpret_cast<HWND>(nextWindow.fetch_add(0x10));
    return impl;
}

void* CFakeBrowser::GetInterface(REFIID riid)
{
    if (riid == IID_IDispatch || riid == IID_IWebBrowser2) return static_cast<IWebBrowser2*>(this);
    if (riid == IID_IConnectionPointContainer) return static_cast<IConnectionPointContainer*>(this);
    if (riid == IID_IServiceProvider) return static_cast<IServiceProvider*>(this);
    if (riid == ICookieStore::iid) return static_cast<ICookieStore*>(this);
    return nullptr;
}

HRESULT CFakeBrowser::Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                VARIANT* Headers)
{
    if (!URL) return E_INVALIDARG;
    NavigateCall call;
    call.url = platform::com::VariantText(URL);
    call.flags = Copy(Flags);
    call.targetFrame = Copy(TargetFrameName);
    call.postData = Copy(PostData);
    call.headers = Copy(Headers);
    // Recorded before the check for an empty address, so a rejected call shows up in the list as
    // well.
    navigateCalls.push_back(call);
    if (call.url.empty()) return E_INVALIDARG;
    // A new tab or window leaves this browser's page and queue alone. Otherwise the address waits
    // for RunPending, so no event fires from inside this call.
    if (call.Flags() & (navOpenInNewTab | navOpenInNewWindow | navOpenInBackgroundTab))
        Top()->openedTabs.push_back(call.url);
    else
        m_pending.push_back(call.url);
    return S_OK;
}

HRESULT CFakeBrowser::get_HWND(SHANDLE_PTR* pHWND)
{
    if (!pHWND) return E_POINTER;
    *pHWND = reinterpret_cast<SHANDLE_PTR>(Top()->m_window);
    return S_OK;
}

HRESULT CFakeBrowser::get_LocationURL(BSTR* LocationURL) { return platform::com::ReturnBstr(m_location, LocationURL); }

HRESULT CFakeBrowser::get_Document(IDispatch** ppDisp)
{
    if (!ppDisp) return E_POINTER;
    *ppDisp = nullptr;
    if (!m_document) return S_FALSE;
    return m_document.CopyTo(ppDisp);
}

HRESULT CFakeBrowser::ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT* pvarSize)
{
    browserBarCalls.push_back({Copy(pvaClsid), Copy(pvarShow), Copy(pvarSize)});
    return pvaClsid ? S_OK : E_INVALIDARG;
}

HRESULT CFakeBrowser::Quit()
{
    quit = true;
    // Fired after quit is set, so a sink that looks at this object already finds it set.
    platform::browser::FireOnQuit(Top()->m_events);
    return S_OK;
}

HRESULT CFakeBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP)
{
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    // A frame has no events to subscribe to; its events reach sinks through the top browser, with
    // the frame as first argument.
    if (riid != DIID_DWebBrowserEvents2 || m_top) return CONNECT_E_NOCONNECTION;
    if (m_eventsUnavailable) return E_FAIL;
    *ppCP = &m_events;
    m_events.AddRef();
    return S_OK;
}

HRESULT CFakeBrowser::QueryService(REFGUID guidService, REFIID riid, void** ppvObject)
{
    if (!ppvObject) return E_POINTER;
    *ppvObject = nullptr;
    // A frame answers with itself as the browser, but passes the cookie service on to the top,
    // where the cookies are kept.
    if (guidService == SID_SWebBrowserApp || guidService == IID_IWebBrowser2) return QueryInterface(riid, ppvObject);
    if (guidService == SID_SCookieStore) return Top()->QueryInterface(riid, ppvObject);
    return E_NOINTERFACE;
}

HRESULT CFakeBrowser::GetCookie(const std::wstring& url, const std::wstring& name, std::wstring* cookie)
{
    if (!cookie) return E_POINTER;
    cookie->clear();
    auto [host, path] = HostAndPath(url);
    for (auto& [h, p, n, v] : Top()->m_cookies) {
        // Both hosts were lower-cased beforehand and must be equal; path and name are compared
        // with regard to case. The first stored match wins.
        if (h == host && path.compare(0, p.size(), p) == 0 && n == name) {
            *cookie = n + L"=" + v;
            return S_OK;
        }
    }
    return S_FALSE;
}

CComPtr<CFakeBrowser> CFakeBrowser::AddFrame()
{
    CComPtr<IWebBrowser2> browser;
    // Passing Top() rather than this keeps the tree flat: a frame added to a frame also belongs
    // directly to the top browser.
    CreateComObject<CFakeBrowser>(nullptr, IID_IWebBrowser2, reinterpret_cast<void**>(&browser), Top());
    CComPtr<CFakeBrowser> frame(static_cast<CFakeBrowser*>(browser.Get()));
    Top()->m_frames.push_back(frame);
    return frame;
}

bool CFakeBrowser::FireBeforeNavigate2(const std::wstring& url)
{
    // Turns the Cancel flag round: true means the navigation may go ahead.
    return !platform::browser::FireBeforeNavigate2(Top()->m_events, AsDispatch(), url);
}

void CFakeBrowser::FireDocumentComplete(const std::wstring& url)
{
    platform::browser::FireDocumentComplete(Top()->m_events, AsDispatch(), url);
}

bool CFakeBrowser::Load(const std::wstring& url, std::optional<std::wstring> bodyHtml)
{
    CComPtr<CFakeBrowser> keep(this);  // a handler may release the last outside reference
    // A cancelled navigation ends here, with the old location, document and frames still in place.
    if (!FireBeforeNavigate2(url)) return false;
    // Markup comes from the argument, else from this object's pages, else from the top's; an
    // address unknown to all of them gives an empty text.
    std::wstring html = bodyHtml ? *bodyHtml : (m_pages.count(url) ? m_pages[url] : Top()->m_pages[url]);
    m_location = url;
    m_document = CComPtr<IDispatch>(static_cast<IHTMLDocument2*>(CFakeDocument::Create(url, html).Get()));
    // Only a top-level load drops the frames, and it does so before the completion events, so
    // frames added by their handlers remain.
    if (!m_top) m_frames.clear();
    platform::browser::FireNavigateComplete2(Top()->m_events, AsDispatch(), url);
    FireDocumentComplete(url);
    return true;
}

int CFakeBrowser::RunPending()
{
    int ran = 0;
    while (!m_pending.empty()) {
        std::wstring url = m_pending.front();
        // Removed before Load, whose handlers may call Navigate2 and append to this queue. Such
        // addresses run in the same loop and are counted, as are cancelled ones.
        m_pending.pop_front();
        Load(url);
        ++ran;
    }
    return ran;
}

CFakeDocument* CFakeBrowser::Document()
{
    // m_document is held as IDispatch, so the way back leads through IHTMLDocument2; the cast is
    // valid only for a CFakeDocument, which is what Load creates.
    CComQIPtr<IHTMLDocument2> document(m_document.Get());
    return document ? static_cast<CFakeDocument*>(document.Get()) : nullptr;
}

void CFakeBrowser::SetCookie(const std::wstring& host, const std::wstring& path, const std::wstring& name,
                             const std::wstring& value)
{
    // Give the host without a port, because the lookup strips it from the address. An empty path
    // becomes "/", which matches every path on that host.
    Top()->m_cookies.emplace_back(Lower(host), path.empty() ? L"/" : path, name, value);
}

}  // namespace platform::browser::fake
