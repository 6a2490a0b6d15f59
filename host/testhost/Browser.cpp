/*
 * Provides the browser object of a test program, along with the site given to its explorer bars.
 * Navigation, bars and status text go to the IBrowserHost, while the Fire methods send events the
 * other way, through m_events to the subscribed sinks. Event arguments live on the stack of the
 * Fire method, which reads any cancel flag back once the sinks have run. Disconnect nulls m_host,
 * after which requests that need the host fail but fixed answers still work. CBandSite holds a
 * reference to the browser and passes service requests on to it.
 */
#include "host/testhost/Browser.h"

#include <exdispid.h>
#include <shlguid.h>

namespace testhost {

namespace {

// A VARIANT that frees what it holds.
struct CVariant : VARIANT {
    // Starting as VT_EMPTY lets the destructor clear the variant even if nothing was ever stored
    // in it.
    CVariant() { VariantInit(this); }
    ~CVariant() { VariantClear(this); }
    // A copy would share the same BSTR, and both destructors would free it.
    CVariant(const CVariant&) = delete;
    CVariant& operator=(const CVariant&) = delete;
};

// Overwrites without clearing, so the variant must not own anything yet; afterwards it owns the
// new BSTR. Empty text gives a zero-length BSTR, not a null one.
void SetBstr(VARIANT& v, const std::wstring& text)
{
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
}

// Only borrows the target, which must outlive every use of the reference.
void SetRef(VARIANT& v, VARIANT* target)
{
    V_VT(&v) = VT_VARIANT | VT_BYREF;
    V_VARIANTREF(&v) = target;
}

// Reads a number without changing the caller's variant, because the conversion goes into a local
// one. One level of variant by reference is unwrapped, so a reference to the string "2" gives 2.
// Null or anything that can't be converted gives 0, which callers treat as no flags.
LONG VariantLong(const VARIANT* value)
{
    if (!value)
        return 0;
    VARIANT number;
    VariantInit(&number);
    const VARIANT* from = V_VT(value) == (VT_VARIANT | VT_BYREF) ? V_VARIANTREF(value) : value;
    if (!from || FAILED(VariantChangeType(&number, const_cast<VARIANT*>(from), 0, VT_I4)))
        return 0;
    return V_I4(&number);
}

} // namespace

CWebBrowser::CWebBrowser(IBrowserHost& host) : m_host(&host)
{
    m_events = Make<CConnectionPoint>(this, DIID_DWebBrowserEvents2);
}

CWebBrowser::~CWebBrowser()
{
    // Clients may still hold the connection point through FindConnectionPoint, so it can outlive
    // the browser it was created with and has to be told first.
    m_events->Detach();
}

// Returns a borrowed pointer; QueryInterface adds the reference. IUnknown could be reached through
// several bases, but COM compares objects by that pointer, so it must come from the same base each
// time.
void* CWebBrowser::Find(REFIID riid)
{
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IWebBrowser || riid == IID_IWebBrowserApp ||
        riid == IID_IWebBrowser2)
        return static_cast<IWebBrowser2*>(this);
    if (riid == IID_IConnectionPointContainer)
        return static_cast<IConnectionPointContainer*>(this);
    if (riid == IID_IServiceProvider)
        return static_cast<IServiceProvider*>(this);
    if (riid == IID_IOleWindow)
        return static_cast<IOleWindow*>(this);
    return nullptr;
}

bool CWebBrowser::FireBeforeNavigate2(const std::wstring& url, LONG flags, IDispatch* source)
{
    // pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel; the arguments go in
    // reverse order, every one but the first and the last as a variant by reference.
    CVariant vUrl, vFlags, vTarget, vPost, vHeaders;
    SetBstr(vUrl, url);
    V_VT(&vFlags) = VT_I4;
    V_I4(&vFlags) = flags;
    SetBstr(vTarget, L"");
    SetBstr(vHeaders, L"");
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Plain VARIANTs on purpose: these entries borrow the CVariant locals and the source object,
    // so clearing them would release a reference that was never taken.
    VARIANT args[7];
    V_VT(&args[6]) = VT_DISPATCH;
    V_DISPATCH(&args[6]) = source ? source : static_cast<IWebBrowser2*>(this);
    SetRef(args[5], &vUrl);
    SetRef(args[4], &vFlags);
    SetRef(args[3], &vTarget);
    // vPost is left VT_EMPTY, which tells sinks there is no post data.
    SetRef(args[2], &vPost);
    SetRef(args[1], &vHeaders);
    V_VT(&args[0]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&args[0]) = &cancel;
    DISPPARAMS params = {args, nullptr, 7, 0};
    m_events->Fire(DISPID_BEFORENAVIGATE2, params);
    // Any nonzero value cancels, so a sink that stores 1 instead of VARIANT_TRUE (-1) is obeyed
    // too.
    return cancel != VARIANT_FALSE;
}

// Shared by the events that carry just a source and an address. They have no cancel flag, so
// nothing is read back. A null source stands for this browser.
void CWebBrowser::FireUrlEvent(DISPID dispid, const std::wstring& url, IDispatch* source)
{
    // pDisp, URL
    CVariant vUrl;
    SetBstr(vUrl, url);
    VARIANT args[2];
    V_VT(&args[1]) = VT_DISPATCH;
    V_DISPATCH(&args[1]) = source ? source : static_cast<IWebBrowser2*>(this);
    SetRef(args[0], &vUrl);
    DISPPARAMS params = {args, nullptr, 2, 0};
    m_events->Fire(dispid, params);
}

// Takes no source, so the error is always reported as coming from this browser, with an empty
// frame name. The status travels as a VT_I4 behind a variant reference, and the result is read
// from the cancel flag as in FireBeforeNavigate2.
bool CWebBrowser::FireNavigateError(const std::wstring& url, LONG status)
{
    // pDisp, URL, Frame, StatusCode, Cancel
    CVariant vUrl, vFrame, vStatus;
    SetBstr(vUrl, url);
    SetBstr(vFrame, L"");
    V_VT(&vStatus) = VT_I4;
    V_I4(&vStatus) = status;
    VARIANT_BOOL cancel = VARIANT_FALSE;
    VARIANT args[5];
    V_VT(&args[4]) = VT_DISPATCH;
    V_DISPATCH(&args[4]) = static_cast<IWebBrowser2*>(this);
    SetRef(args[3], &vUrl);
    SetRef(args[2], &vFrame);
    SetRef(args[1], &vStatus);
    V_VT(&args[0]) = VT_BOOL | VT_BYREF;
    V_BOOLREF(&args[0]) = &cancel;
    DISPPARAMS params = {args, nullptr, 5, 0};
    m_events->Fire(DISPID_NAVIGATEERROR, params);
    return cancel != VARIANT_FALSE;
}

void CWebBrowser::FireOnQuit()
{
    DISPPARAMS params = {nullptr, nullptr, 0, 0};
    m_events->Fire(DISPID_ONQUIT, params);
}

HRESULT CWebBrowser::Navigate(BSTR URL, VARIANT* Flags, VARIANT*, VARIANT*, VARIANT*)
{
    if (!m_host)
        return E_FAIL;
    if (!URL || SysStringLen(URL) == 0)
        return E_INVALIDARG;
    // Success means only that the host took the request, not that a page has loaded.
    m_host->RequestNavigate(FromBstr(URL), VariantLong(Flags));
    return S_OK;
}

HRESULT CWebBrowser::Navigate2(VARIANT* URL, VARIANT* Flags, VARIANT*, VARIANT*, VARIANT*)
{
    if (!m_host)
        return E_FAIL;
    // VariantText gives an empty string for a null pointer or a variant without text, so the one
    // test below covers a missing address too.
    std::wstring url = VariantText(URL);
    if (url.empty())
        return E_INVALIDARG;
    m_host->RequestNavigate(url, VariantLong(Flags));
    return S_OK;
}

HRESULT CWebBrowser::ShowBrowserBar(VARIANT* pvaClsid, VARIANT* pvarShow, VARIANT*)
{
    if (!m_host)
        return E_FAIL;
    CLSID clsid;
    std::wstring text = VariantText(pvaClsid);
    if (text.empty() || FAILED(CLSIDFromString(text.c_str(), &clsid)))
        return E_INVALIDARG;
    // Without a show argument the bar is shown.
    bool show = true;
    // Automation callers leave out an optional argument by passing VT_EMPTY or VT_ERROR, so both
    // keep the default. A VT_I4 of 0 hides the bar, a VT_I4 of 1 shows it.
    if (pvarShow && V_VT(pvarShow) != VT_EMPTY && V_VT(pvarShow) != VT_ERROR)
        show = !VariantIsFalse(*pvarShow);
    return m_host->ShowBar(clsid, show);
}

HRESULT CWebBrowser::get_Application(IDispatch** ppDisp) { return Give<IDispatch>(static_cast<IWebBrowser2*>(this), ppDisp); }

HRESULT CWebBrowser::get_Parent(IDispatch** ppDisp) { return Give<IDispatch>(static_cast<IWebBrowser2*>(this), ppDisp); }

HRESULT CWebBrowser::get_Container(IDispatch** ppDisp)
{
    if (!ppDisp)
        return E_POINTER;
    *ppDisp = nullptr;  // the top-level browser has no container
    return S_OK;
}

HRESULT CWebBrowser::get_Document(IDispatch** ppDisp)
{
    if (!ppDisp)
        return E_POINTER;
    *ppDisp = nullptr;
    if (!m_host)
        return E_FAIL;
    // Before the first page the document is null, and Give then returns S_OK with a null pointer.
    return Give(m_host->CurrentDocument(), ppDisp);
}

// VARIANT_TRUE is -1, so the bool is mapped rather than cast, which would give 1.
HRESULT CWebBrowser::Flag(VARIANT_BOOL* out, bool value) const
{
    if (!out)
        return E_POINTER;
    *out = value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT CWebBrowser::get_TopLevelContainer(VARIANT_BOOL* pBool) { return Flag(pBool, true); }
HRESULT CWebBrowser::get_Busy(VARIANT_BOOL* pBool) { return Flag(pBool, false); }
HRESULT CWebBrowser::get_StatusBar(VARIANT_BOOL* pBool) { return Flag(pBool, true); }
HRESULT CWebBrowser::get_Offline(VARIANT_BOOL* pbOffline) { return Flag(pbOffline, false); }
HRESULT CWebBrowser::get_Silent(VARIANT_BOOL* pbSilent) { return Flag(pbSilent, false); }
HRESULT CWebBrowser::get_RegisterAsBrowser(VARIANT_BOOL* pbRegister) { return Flag(pbRegister, false); }
HRESULT CWebBrowser::get_AddressBar(VARIANT_BOOL* Value) { return Flag(Value, true); }

HRESULT CWebBrowser::get_Visible(VARIANT_BOOL* pBool)
{
    // After Disconnect this answers false with S_OK rather than failing.
    return Flag(pBool, m_host && IsWindowVisible(m_host->FrameWindow()));
}

HRESULT CWebBrowser::get_Type(BSTR* Type) { return GiveBstr(L"HTML Document", Type); }

// The index must be 0 to 3 and is not checked; the four getters below pass the constants.
HRESULT CWebBrowser::FrameRect(LONG* out, int which) const
{
    if (!out)
        return E_POINTER;
    RECT r = {};
    if (!m_host || !GetWindowRect(m_host->FrameWindow(), &r))
        return E_FAIL;
    // A frame whose left edge is at 100 and right edge at 900 gives 100 for index 0 and a width of
    // 800 for index 2.
    const LONG values[] = {r.left, r.top, r.right - r.left, r.bottom - r.top};
    *out = values[which];
    return S_OK;
}

HRESULT CWebBrowser::get_Left(LONG* pl) { return FrameRect(pl, 0); }
HRESULT CWebBrowser::get_Top(LONG* pl) { return FrameRect(pl, 1); }
HRESULT CWebBrowser::get_Width(LONG* pl) { return FrameRect(pl, 2); }
HRESULT CWebBrowser::get_Height(LONG* pl) { return FrameRect(pl, 3); }

HRESULT CWebBrowser::get_LocationName(BSTR* LocationName)
{
    if (!m_host)
        return E_FAIL;
    std::wstring title = m_host->CurrentTitle();
    // A page without a title is named by its address.
    return GiveBstr(title.empty() ? m_host->CurrentUrl() : title, LocationName);
}

HRESULT CWebBrowser::get_LocationURL(BSTR* LocationURL)
{
    if (!m_host)
        return E_FAIL;
    return GiveBstr(m_host->CurrentUrl(), LocationURL);
}

HRESULT CWebBrowser::Quit()
{
    if (!m_host)
        return E_FAIL;
    m_host->Quit();
    return S_OK;
}

HRESULT CWebBrowser::get_Name(BSTR* Name) { return GiveBstr(L"Windows Internet Explorer", Name); }

HRESULT CWebBrowser::get_HWND(SHANDLE_PTR* pHWND)
{
    if (!pHWND)
        return E_POINTER;
    *pHWND = 0;
    if (!m_host)
        return E_FAIL;
    *pHWND = reinterpret_cast<SHANDLE_PTR>(m_host->FrameWindow());
    return S_OK;
}

HRESULT CWebBrowser::get_FullName(BSTR* FullName)
{
    // The zeroed buffer yields an empty name if the call fails; a path that doesn't fit MAX_PATH
    // is cut off.
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return GiveBstr(path, FullName);
}

HRESULT CWebBrowser::get_StatusText(BSTR* StatusText)
{
    if (!m_host)
        return E_FAIL;
    return GiveBstr(m_host->StatusText(), StatusText);
}

HRESULT CWebBrowser::put_StatusText(BSTR StatusText)
{
    if (!m_host)
        return E_FAIL;
    m_host->SetStatusText(FromBstr(StatusText));
    return S_OK;
}

// Reports just the two end states: complete once the host has a document, uninitialized before
// that or after Disconnect.
HRESULT CWebBrowser::get_ReadyState(READYSTATE* plReadyState)
{
    if (!plReadyState)
        return E_POINTER;
    *plReadyState = m_host && m_host->CurrentDocument() ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
    return S_OK;
}

HRESULT CWebBrowser::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    if (points)
        *points = nullptr;
    // Clients have to ask FindConnectionPoint for the event interface directly.
    return E_NOTIMPL;
}

HRESULT CWebBrowser::FindConnectionPoint(REFIID riid, IConnectionPoint** point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    if (riid != DIID_DWebBrowserEvents2)
        return CONNECT_E_NOCONNECTION;
    return Give<IConnectionPoint>(m_events.Get(), point);
}

HRESULT CWebBrowser::QueryService(REFGUID service, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // The service id only selects this object; riid then picks the interface, and QueryInterface
    // adds the caller's reference.
    if (service == SID_SWebBrowserApp || service == SID_STopLevelBrowser || service == IID_IWebBrowserApp)
        return QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

HRESULT CWebBrowser::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = m_host ? m_host->FrameWindow() : nullptr;
    // A missing window is an error here, whereas get_HWND returns S_OK with whatever the host
    // gives.
    return *window ? S_OK : E_FAIL;
}

void* CBandSite::Find(REFIID riid)
{
    if (riid == IID_IUnknown || riid == IID_IOleWindow)
        return static_cast<IOleWindow*>(this);
    if (riid == IID_IServiceProvider)
        return static_cast<IServiceProvider*>(this);
    if (riid == IID_IInputObjectSite)
        return static_cast<IInputObjectSite*>(this);
    return nullptr;
}

HRESULT CBandSite::GetWindow(HWND* window)
{
    if (!window)
        return E_POINTER;
    *window = m_window;
    return S_OK;
}

HRESULT CBandSite::QueryService(REFGUID service, REFIID riid, void** ppv)
{
    // The null check and the clearing of ppv are left to the browser's own method.
    return m_browser->QueryService(service, riid, ppv);
}

} // namespace testhost
