/*
 * Hosts a child window with one link inside a browser bar and sends the browser back to a
 * remembered page when the link is clicked. SetSite comes first: it takes the host's window as
 * parent, creates the band window and fetches the browser object. ShowDW then refreshes the link's
 * font and label from the BackLinkMap record for that browser window. A click travels through
 * BandWindowProc and OnMessage to OnBackLinkClick, which looks the record up again. CloseDW or the
 * destructor takes the windows down.
 */
#include "addon/display/DeskBand.h"

#include <cstring>
#include <mutex>

#include "addon/core/DiagnosticLog.h"
#include "addon/core/ModuleResources.h"
#include "addon/core/ShopRecognition.h"
#include "platform/text/Format.h"

namespace vantro {

using namespace platform; // the window stand-in's calls and constants

namespace {

constexpr const wchar_t* kBandClass = L"VantroBandWindow";
constexpr const wchar_t* kBandProp = L"CVantroBand";
constexpr std::uint32_t kExStyleLeft = 0x00000000; // WS_EX_LEFT

} // namespace

void CVantroBand::RegisterBandClass()
{
    // A window class name can be registered only once per process, so all bands share this
    // registration and later calls do nothing.
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc{};
        wc.lpszClassName = kBandClass;
        wc.lpfnWndProc = &CVantroBand::BandWindowProc;
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        RegisterClass(&wc);
    });
}

CVantroBand::CVantroBand(IUnknown* outer) : CObjectRoot(outer) {}

CVantroBand::~CVantroBand()
{
    m_link.Destroy();
    // The host may already have destroyed the parent, and this window with it, so a stored handle
    // alone does not prove that the window still exists.
    if (m_hwnd && IsWindow(m_hwnd))
        DestroyWindow(m_hwnd);
}

HRESULT CVantroBand::CreateInstance(REFIID riid, void** ppv)
{
    return platform::com::CreateComObject<CVantroBand>(nullptr, riid, ppv);
}

void* CVantroBand::GetInterface(REFIID riid)
{
    // The casts matter: with several base classes an interface can have its own address inside the
    // object, and the caller gets a bare void pointer.
    if (riid == IID_IVantroBand || riid == IID_IDispatch)
        return static_cast<IVantroBand*>(this);
    if (riid == IID_IDeskBand)
        return static_cast<IDeskBand*>(this);
    if (riid == IID_IDockingWindow)
        return static_cast<IDockingWindow*>(this);
    if (riid == IID_IOleWindow)
        return static_cast<IOleWindow*>(this);
    if (riid == IID_IObjectWithSite)
        return static_cast<IObjectWithSite*>(this);
    return nullptr;
}

HRESULT CVantroBand::GetWindow(HWND* phwnd)
{
    if (!phwnd)
        return E_POINTER;
    *phwnd = m_hwnd;
    return S_OK;
}

HRESULT CVantroBand::ContextSensitiveHelp(BOOL)
{
    return E_NOTIMPL;
}

HWND CVantroBand::BrowserWindow() const
{
    SHANDLE_PTR window = 0;
    if (m_browser)
        m_browser->get_HWND(&window);
    return reinterpret_cast<HWND>(window);
}

HRESULT CVantroBand::ShowDW(BOOL fShow)
{
    if (m_hwnd)
        ShowWindow(m_hwnd, fShow ? SW_SHOW : SW_HIDE);
    // Hiding ends here, so CloseDW can use this method without asking the browser or the record
    // map for anything.
    if (!fShow)
        return S_OK;
    HWND top = BrowserWindow();
    if (top && m_link.Window()) {
        LRESULT font = SendMessage(top, WM_GETFONT, 0, 0);
        SendMessage(m_link.Window(), WM_SETFONT, static_cast<WPARAM>(font), 1);
    }
    if (auto record = BackLinkMap::Instance().Get(top))
        m_link.SetLabel(platform::FormatWideArgs(LoadModuleString(IDS_GO_BACK), record->productName, record->shopName));
    return S_OK;
}

HRESULT CVantroBand::CloseDW(DWORD)
{
    ShowDW(FALSE);
    m_link.Destroy();
    if (m_hwnd && IsWindow(m_hwnd))
        DestroyWindow(m_hwnd);
    // Clearing the handle lets a later SetSite create a new window and keeps the destructor from
    // touching the old one.
    m_hwnd = nullptr;
    return S_OK;
}

HRESULT CVantroBand::ResizeBorderDW(const RECT*, IUnknown*, BOOL)
{
    return E_NOTIMPL;
}

HRESULT CVantroBand::GetBandInfo(DWORD dwBandID, DWORD dwViewMode, DESKBANDINFO* pdbi)
{
    m_bandId = dwBandID;
    m_viewMode = dwViewMode;
    if (!pdbi)
        return S_OK;
    if (pdbi->dwMask & DBIM_MINSIZE)
        pdbi->ptMinSize = m_minSize;
    if (pdbi->dwMask & DBIM_MAXSIZE)
        pdbi->ptMaxSize = m_maxSize;
    if (pdbi->dwMask & DBIM_INTEGRAL)
        pdbi->ptIntegral = m_integral;
    if (pdbi->dwMask & DBIM_ACTUAL)
        pdbi->ptActual = m_actual;
    if (pdbi->dwMask & DBIM_TITLE)
        std::memcpy(pdbi->wszTitle, m_title, sizeof m_title);
    if (pdbi->dwMask & DBIM_MODEFLAGS)
        pdbi->dwModeFlags = m_modeFlags;
    if (pdbi->dwMask & DBIM_BKCOLOR)
        pdbi->dwMask &= ~DBIM_BKCOLOR; // the host's default background
    return S_OK;
}

HRESULT CVantroBand::SetSite(IUnknown* pUnkSite)
{
    m_site = pUnkSite;
    m_inputSite.Release();
    if (!pUnkSite)
        return S_OK;
    pUnkSite->QueryInterface(IID_IInputObjectSite, reinterpret_cast<void**>(&m_inputSite));

    CComPtr<IOleWindow> oleWindow;
    HWND parent = nullptr;
    if (FAILED(pUnkSite->QueryInterface(IID_IOleWindow, reinterpret_cast<void**>(&oleWindow))) ||
        FAILED(oleWindow->GetWindow(&parent)) || !parent)
        return E_FAIL;
    // CreateWindowEx sends WM_NCCREATE and WM_CREATE before it returns, so OnMessage creates the
    // link and sets the heights while m_hwnd is still null. The last argument, this, is the
    // pointer that BandWindowProc stores on the window.
    if (!m_hwnd) {
        RegisterBandClass();
        RECT client{};
        GetClientRect(parent, &client);
        m_hwnd = platform::CreateWindowEx(kExStyleLeft, kBandClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, client.left,
                                client.top, client.right - client.left, client.bottom - client.top, parent, 0, nullptr,
                                this);
        if (!m_hwnd)
            return E_FAIL;
    }
    CComPtr<IServiceProvider> services;
    m_browser.Release();
    // A missing browser is no error here; BrowserWindow then gives null and a click does nothing.
    if (SUCCEEDED(pUnkSite->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services))))
        services->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(&m_browser));
    return S_OK;
}

HRESULT CVantroBand::GetSite(REFIID riid, void** ppvSite)
{
    if (!ppvSite)
        return E_POINTER;
    *ppvSite = nullptr;
    if (!m_site)
        return E_FAIL;
    return m_site->QueryInterface(riid, ppvSite);
}

void CVantroBand::OnBackLinkClick()
{
    auto record = BackLinkMap::Instance().Get(BrowserWindow());
    if (!record || !m_browser)
        return;
    CComVariant url(platform::com::ToBstr(record->url)), flags(0), target(0), post(0), headers(0);
    m_browser->Navigate2(&url, &flags, &target, &post, &headers);
}

LRESULT CVantroBand::BandWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // WM_NCCREATE carries the pointer given to CreateWindowEx. Messages that come before it, or
    // after WM_DESTROY has removed the property, find no band and get default handling.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCT*>(lParam);
        SetProp(hwnd, kBandProp, create->lpCreateParams);
    }
    auto* band = static_cast<CVantroBand*>(GetProp(hwnd, kBandProp));
    if (!band)
        return DefWindowProc(hwnd, message, wParam, lParam);
    return band->OnMessage(hwnd, message, wParam, lParam);
}

LRESULT CVantroBand::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CREATE:
        // Equal minimum and maximum heights of 27 fix the bar's height; the widths stay 0 and -1,
        // so GetBandInfo reports no upper limit on width.
        m_minSize.y = kHeight;
        m_maxSize.y = kHeight;
        m_link.Create(hwnd, RECT{30, 5, 330, 21}, WS_CHILD | WS_VISIBLE, kLinkId, platform::HLINK_COMMANDBUTTON);
        m_link.SetHyperLink(L"");
        return 0;
    case WM_SIZE: {
        RECT client{};
        GetClientRect(hwnd, &client);
        // For a client width of 1000 the link starts at 30 and is 970 wide, so it ends at the
        // right edge.
        if (m_link.Window())
            MoveWindow(m_link.Window(), 30, 7, (client.right - client.left) - 30, 21, true);
        return 0;
    }
    case WM_COMMAND:
        // The low word is the control id and the high word the notification code, so a wParam of
        // 202 is a click on the link.
        if (LOWORD(wParam) == kLinkId && HIWORD(wParam) == 0)
            OnBackLinkClick();
        return 0;
    case WM_DESTROY:
        RemoveProp(hwnd, kBandProp);
        return DefWindowProc(hwnd, message, wParam, lParam);
    default:
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace vantro
