/*
 * Plays the part of Internet Explorer for add-ons: it builds the browser's window hierarchy,
 * creates the registered helpers and tool bars, loads pages and fires the browser events for them.
 * CreateWindows has to come first, because layout, the status bar and the bars all need its
 * windows. Navigations are put in a queue and run one at a time by RunPending, whether they come
 * from the caller, a link or an add-on. Messages are handled when Pump is called, which a
 * navigation, a wait or a report does. Close takes everything down in a fixed order and reports
 * whether the add-on modules left the process.
 */
#include "host/testhost/Host.h"

#include "host/testhost/PageFetch.h"
#include "host/testhost/PageView.h"

#include <commctrl.h>
#include <exdisp.h>
#include <shlwapi.h>

#include <algorithm>

namespace testhost {

namespace {

// The subkeys below this key are named by the class ids of the helpers.
const wchar_t kHelpersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects";
const wchar_t kFrameClass[] = L"IEFrame";
const wchar_t kFrameTabClass[] = L"Frame Tab";
const wchar_t kTabClass[] = L"TabWindowClass";
const wchar_t kViewClass[] = L"Shell DocObject View";
const wchar_t kServerClass[] = L"Internet Explorer_Server";
const wchar_t kBarHostClass[] = L"BaseBar";
const wchar_t kTitleSuffix[] = L" - Windows Internet Explorer";

// The status bar's parts, right edges from the right end: the text, the progress, the zone,
// the protected-mode note and the zoom, as Internet Explorer 8 lays them out.
constexpr int kPartsFromRight[] = {400, 370, 170, 70};
// One more than the entries above: the last part has no edge of its own and reaches to the right
// end.
constexpr int kPartCount = 5;
constexpr int kDefaultBarHeight = 27;
// Navigations one step may lead to (a page that navigates on every load would go on forever).
constexpr int kNavigationLimit = 16;

void RegisterWindowClass(const wchar_t* name, WNDPROC procedure, int background)
{
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof(wc);
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = procedure;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // Windows expects a system colour as its index plus one, which keeps index 0 apart from a null
    // brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(background + 1));
    wc.lpszClassName = name;
    RegisterClassExW(&wc);
}

std::wstring ClassOf(HWND window)
{
    wchar_t name[260] = {};
    GetClassNameW(window, name, 260);
    return name;
}

std::wstring TextOf(HWND window)
{
    int length = GetWindowTextLengthW(window);
    // One character more for the terminating null; the resize then cuts the text to the number of
    // characters actually copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
    return text;
}

HMODULE LoadedModule(const std::wstring& path)
{
    if (path.empty())
        return nullptr;
    // GetModuleHandleW adds no reference, so asking does not keep a module loaded and Close can
    // use this to see whether it has gone. The bare file name is tried when the full path is not
    // found.
    if (HMODULE module = GetModuleHandleW(path.c_str()))
        return module;
    return GetModuleHandleW(PathFindFileNameW(path.c_str()));
}

} // namespace

CHost::CHost(OutputLine output) : m_output(std::move(output))
{
    m_browser = Make<CWebBrowser>(*this);
}

CHost::~CHost()
{
    // An add-on may still hold the browser object, which was made with a reference to this host,
    // so it is disconnected before the host goes. After Close both pointers are null and the
    // destructor has nothing left to do.
    if (m_browser)
        m_browser->Disconnect();
    if (m_frame && IsWindow(m_frame))
        DestroyWindow(m_frame);
}

// Creates the windows from the outside in, since each needs its parent. The children start with no
// size and get theirs from the WM_SIZE chain and Layout. Passing this as the creation parameter is
// what ties a window to WindowProc; the status bar gets none because the common control has a
// procedure of its own. On failure the windows made so far are left to the destructor.
bool CHost::CreateWindows(int width, int height)
{
    // The status bar's window class comes from the common controls and must be registered before
    // the bar is created.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    // Internet Explorer has the visual-styles library loaded; add-ons look for it.
    LoadLibraryW(L"uxtheme.dll");
    RegisterWindowClass(kFrameClass, WindowProc, COLOR_BTNFACE);
    RegisterWindowClass(kFrameTabClass, WindowProc, COLOR_BTNFACE);
    RegisterWindowClass(kTabClass, WindowProc, COLOR_BTNFACE);
    RegisterWindowClass(kViewClass, WindowProc, COLOR_WINDOW);
    RegisterWindowClass(kServerClass, WindowProc, COLOR_WINDOW);
    RegisterWindowClass(kBarHostClass, WindowProc, COLOR_BTNFACE);

    HINSTANCE instance = GetModuleHandleW(nullptr);
    const DWORD child = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    m_frame = CreateWindowExW(0, kFrameClass, L"Windows Internet Explorer", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0,
                              width, height, nullptr, nullptr, instance, this);
    if (!m_frame) {
        m_output(L"IEFrame not created: error " + std::to_wstring(GetLastError()));
        return false;
    }
    m_frameTab = CreateWindowExW(0, kFrameTabClass, L"", child, 0, 0, 0, 0, m_frame, nullptr, instance, this);
    m_tab = CreateWindowExW(0, kTabClass, L"", child, 0, 0, 0, 0, m_frameTab, nullptr, instance, this);
    m_view = CreateWindowExW(0, kViewClass, L"", child, 0, 0, 0, 0, m_tab, nullptr, instance, this);
    m_server = CreateWindowExW(0, kServerClass, L"", child, 0, 0, 0, 0, m_view, nullptr, instance, this);
    // Created without WS_VISIBLE: Layout shows it once a bar is visible.
    m_barHost = CreateWindowExW(0, kBarHostClass, L"", WS_CHILD | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, 0, 0, m_tab,
                                nullptr, instance, this);
    m_status = CreateWindowExW(0, STATUSCLASSNAMEW, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0, m_tab,
                               nullptr, instance, nullptr);
    if (!(m_frameTab && m_tab && m_view && m_server && m_barHost && m_status)) {
        m_output(L"a child window of the frame not created: error " + std::to_wstring(GetLastError()));
        return false;
    }
    return true;
}

// Creates each registered helper once, even if it is listed for both the machine and the user, and
// hands it the browser through SetSite. One that cannot be created is reported and skipped. A
// failing SetSite is only reported: the helper still counts as attached and gets its SetSite(NULL)
// in Close.
int CHost::AttachHelpers()
{
    std::vector<CLSID> seen;
    int attached = 0;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kHelpersKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            continue;
        wchar_t name[256];
        for (DWORD index = 0;; ++index) {
            // RegEnumKeyExW replaces the buffer size with the length of the name, so it has to be
            // set again for every subkey.
            DWORD length = 256;
            if (RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            CLSID clsid;
            if (FAILED(CLSIDFromString(name, &clsid))) {
                m_output(L"helper " + std::wstring(name) + L": not a class id, skipped");
                continue;
            }
            if (std::find(seen.begin(), seen.end(), clsid) != seen.end())
                continue;
            seen.push_back(clsid);
            Helper helper{clsid, ModuleOf(clsid), nullptr};
            HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                                          reinterpret_cast<void**>(helper.object.GetAddressOf()));
            if (FAILED(hr)) {
                m_output(L"helper " + GuidText(clsid) + L" not created: " + HresultText(hr));
                continue;
            }
            // Helpers can share a module, and Close should ask and report it once.
            if (std::find(m_modules.begin(), m_modules.end(), helper.module) == m_modules.end())
                m_modules.push_back(helper.module);
            hr = helper.object->SetSite(static_cast<IWebBrowser2*>(m_browser.Get()));
            m_output(L"helper " + GuidText(clsid) + L" attached from " + helper.module + L": SetSite " + HresultText(hr));
            m_helpers.push_back(std::move(helper));
            ++attached;
        }
        RegCloseKey(key);
    }
    if (seen.empty())
        m_output(L"no helpers registered");
    return attached;
}

std::wstring CHost::ModuleOf(const CLSID& clsid) const
{
    std::wstring key = L"CLSID\\" + GuidText(clsid) + L"\\InprocServer32";
    wchar_t path[MAX_PATH] = {};
    // RegGetValueW counts this in bytes, not characters.
    DWORD size = sizeof(path);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
        return {};
    return path;
}

void CHost::Show()
{
    ShowWindow(m_frame, SW_SHOWNORMAL);
    UpdateWindow(m_frame);
    Layout();
    Pump();
}

LRESULT CALLBACK CHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The host pointer arrives with WM_NCCREATE and is kept in the window's user data. Messages
    // that come earlier, such as the frame's WM_GETMINMAXINFO, find no host and get the default
    // handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* host = reinterpret_cast<CHost*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!host)
        return DefWindowProcW(window, message, wParam, lParam);
    return host->HandleMessage(window, message, wParam, lParam);
}

LRESULT CHost::HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    // A resize travels down the hierarchy: moving the child makes Windows send it a WM_SIZE of its
    // own, from frame to frame tab to tab, whose Layout places the view, and from there to the
    // server window. While the windows are being created the members are still null, hence the
    // checks.
    case WM_SIZE: {
        const int width = LOWORD(lParam), height = HIWORD(lParam);
        if (window == m_frame && m_frameTab)
            MoveWindow(m_frameTab, 0, 0, width, height, TRUE);
        else if (window == m_frameTab && m_tab)
            MoveWindow(m_tab, 0, 0, width, height, TRUE);
        else if (window == m_tab)
            Layout();
        else if (window == m_view && m_server)
            MoveWindow(m_server, 0, 0, width, height, TRUE);
        else if (window == m_barHost)
            for (auto& bar : m_bars)
                if (bar.visible && bar.bandWindow)
                    MoveWindow(bar.bandWindow, 0, 0, width, height, TRUE);
        return 0;
    }
    case WM_PAINT:
        if (window == m_server) {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            RECT area;
            GetClientRect(window, &area);
            PaintPage(dc, area, m_page.get());
            EndPaint(window, &paint);
            return 0;
        }
        break;
    case WM_CLOSE:
        if (window == m_frame) {
            // Only marks the host as quitting. The message is not passed on, because the default
            // handling would destroy the frame while helpers and bars still use it; Close does
            // that later.
            Quit();
            return 0;
        }
        break;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Divides the tab's area from the bottom up: the status bar places itself, its height is measured,
// the visible bar goes above it and the view gets the rest. With a height of 600, a status bar of
// 23 and a bar of 27 the view is 550 high and the bar starts at 550. In a very small window the
// view height stops at 0.
void CHost::Layout()
{
    if (!m_tab || !m_status)
        return;
    RECT client;
    GetClientRect(m_tab, &client);
    const int width = client.right, height = client.bottom;
    SendMessageW(m_status, WM_SIZE, 0, 0);  // the status bar places itself at the bottom
    RECT status;
    GetWindowRect(m_status, &status);
    const int statusHeight = status.bottom - status.top;
    int barHeight = 0;
    // ShowBar leaves at most one bar visible, so there are no heights to add up.
    for (const auto& bar : m_bars)
        if (bar.visible)
            barHeight = bar.height;
    const int viewHeight = std::max(0, height - statusHeight - barHeight);
    MoveWindow(m_view, 0, 0, width, viewHeight, TRUE);
    if (barHeight > 0)
        SetWindowPos(m_barHost, nullptr, 0, viewHeight, width, barHeight, SWP_NOZORDER | SWP_SHOWWINDOW);
    else
        ShowWindow(m_barHost, SW_HIDE);

    // The parts of the status bar, sent at every resize.
    int edges[kPartCount];
    // For a width of 1000 the edges are 600, 630, 830 and 930, and -1 extends the last part to the
    // right end. In a narrow window they stop at 0.
    for (int k = 0; k < kPartCount - 1; ++k)
        edges[k] = std::max(0, width - kPartsFromRight[k]);
    edges[kPartCount - 1] = -1;
    SendMessageW(m_status, SB_SETPARTS, kPartCount, reinterpret_cast<LPARAM>(edges));
    SetStatusPart(2, L"Internet | Protected Mode: Off");
    SetStatusPart(4, L"100%");

    // Moving the view has already resized the server window through WM_SIZE, so this is the new
    // size. NavigateNow calls Layout for a new page to get it filled in.
    if (m_page) {
        RECT view;
        GetClientRect(m_server, &view);
        m_page->viewportWidth = view.right;
        m_page->viewportHeight = view.bottom;
    }
}

void CHost::SetStatusPart(int part, const std::wstring& text)
{
    SendMessageW(m_status, SB_SETTEXTW, static_cast<WPARAM>(part), reinterpret_cast<LPARAM>(text.c_str()));
}

std::wstring CHost::StatusText() const
{
    // The low word is the length; the high word says how the text is drawn.
    const LRESULT length = LOWORD(SendMessageW(m_status, SB_GETTEXTLENGTHW, 0, 0));
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    SendMessageW(m_status, SB_GETTEXTW, 0, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return text;
}

void CHost::SetStatusText(const std::wstring& text) { SetStatusPart(0, text); }

// The pointer is lent, without a reference for the caller, and the next navigation replaces the
// document behind it.
IDispatch* CHost::CurrentDocument() const
{
    return m_document ? static_cast<IHTMLDocument2*>(m_document.Get()) : nullptr;
}

std::wstring CHost::CurrentUrl() const { return m_page ? m_page->url : std::wstring(); }

std::wstring CHost::CurrentTitle() const { return m_page ? m_page->title : std::wstring(); }

void CHost::Quit()
{
    if (!m_quit)
        m_output(L"quit");
    // The loop in RunPending checks this, so navigations still waiting are not started.
    m_quit = true;
}

// Only queues the address. The request may come from inside an event or a click, where loading at
// once would replace the page under the code that is still working on it.
void CHost::RequestNavigate(const std::wstring& url, LONG flags)
{
    if (flags & (navOpenInNewWindow | navOpenInNewTab | navOpenInBackgroundTab)) {
        // Another tab would be another browser with helpers of its own; this host has one.
        m_output(L"new tab asked for (not opened): " + url);
        return;
    }
    m_pending.push_back(url);
}

void CHost::Navigate(const std::wstring& url)
{
    m_pending.push_back(url);
    RunPending();
}

// Runs the queue until it is empty, including requests that arrive meanwhile. Sinks and message
// handlers can lead back here during a navigation, so the two flags turn nested calls away and
// leave their requests to the outer loop.
void CHost::RunPending()
{
    if (m_navigating || m_runningPending)
        return;  // the navigation or the loop under way runs them when it is done
    m_runningPending = true;
    int count = 0;
    while (!m_pending.empty() && !m_quit) {
        // Sixteen navigations run; when a seventeenth is due, whatever is still queued is dropped.
        if (++count > kNavigationLimit) {
            m_output(L"navigation limit reached: " + std::to_wstring(m_pending.size()) + L" left");
            m_pending.clear();
            break;
        }
        std::wstring url = m_pending.front();
        m_pending.pop_front();
        NavigateNow(url);
        // Messages posted during the navigation are handled before the next one starts. Pump's own
        // call to RunPending returns at once here, since the loop's flag is set.
        Pump();
    }
    m_runningPending = false;
}

// Loads one address and fires the events around it: BeforeNavigate2, a possible NavigateError,
// NavigateComplete2, the frames' events and last DocumentComplete. If a sink cancels before the
// new page is made, the old page and its document stay. From NavigateComplete2 on the new document
// is in place, so sinks can already reach it.
void CHost::NavigateNow(const std::wstring& url)
{
    // Every way out of this method has to clear the flag again, or RunPending would run no further
    // navigation.
    m_navigating = true;
    m_output(L"event BeforeNavigate2 " + url);
    if (m_browser->FireBeforeNavigate2(url, 0)) {
        m_output(L"navigation cancelled: " + url);
        m_navigating = false;
        return;
    }
    SetStatusText(L"Waiting for " + url + L"...");

    std::wstring markup, finalUrl = url;
    if (url == L"about:blank") {
        markup = L"<html><head></head><body></body></html>";
    } else {
        FetchedPage fetched = FetchPage(url);
        // The fetch may end at another address than the one asked for; the page and the completion
        // events use that one, BeforeNavigate2 and the error events the one asked for.
        finalUrl = fetched.url;
        if (!fetched.reached) {
            m_output(L"event NavigateError " + url + L" (WinINet error " + std::to_wstring(fetched.error) + L")");
            // When the server was not reached a sink can cancel, and then no error page replaces
            // the current one. For an HTTP status of 400 or above the answer is not looked at and
            // the server's own markup is shown.
            if (m_browser->FireNavigateError(url, static_cast<LONG>(fetched.error))) {
                m_navigating = false;
                return;
            }
            markup = L"<html><head><title>Internet Explorer cannot display the webpage</title></head><body>"
                     L"<h1>Internet Explorer cannot display the webpage</h1><p>" + url + L"</p></body></html>";
        } else {
            if (fetched.status >= 400) {
                m_output(L"event NavigateError " + url + L" (HTTP " + std::to_wstring(fetched.status) + L")");
                m_browser->FireNavigateError(url, static_cast<LONG>(fetched.status));
            }
            markup = fetched.markup;
        }
    }

    if (m_page)
        m_page->Unload();
    m_page = LoadPage(finalUrl, markup);
    // Flags of 0 mean the target is queued and not refused as a new tab.
    m_page->followLink = [this](const std::wstring& target) { RequestNavigate(target, 0); };
    m_page->changed = [this] { PageChanged(); };
    m_document = Make<CHtmlDocument>(m_page);
    // Gives the new page its viewport size before the events below let sinks look at it.
    Layout();
    SetWindowTextW(m_frame, ((m_page->title.empty() ? finalUrl : m_page->title) + kTitleSuffix).c_str());
    InvalidateRect(m_server, nullptr, TRUE);

    m_output(L"event NavigateComplete2 " + finalUrl);
    m_browser->FireNavigateComplete2(finalUrl);
    AnnounceFrames();
    SetStatusText(L"Done");
    m_output(L"event DocumentComplete " + finalUrl);
    m_browser->FireDocumentComplete(finalUrl);
    m_navigating = false;
}

void CHost::AnnounceFrames()
{
    // Each frame of the page navigates as a browser of its own (its content is not loaded):
    // the events come to the same sinks with the frame's browser object, which answers nothing.
    std::vector<dom::Node*> frames = dom::FindByTag(*m_page->tree.body, L"iframe");
    for (dom::Node* frame : dom::FindByTag(*m_page->tree.root, L"frame"))
        frames.push_back(frame);
    for (dom::Node* frame : frames) {
        const std::wstring* src = frame->Attribute(L"src");
        // A frame without an address loads nothing, so it gets no events.
        if (!src || src->empty())
            continue;
        // Relative addresses are resolved against the address the page really came from.
        const std::wstring url = ResolveUrl(m_page->url, *src);
        auto browser = Make<CWebBrowser>(*this);
        browser->Disconnect();
        IDispatch* source = static_cast<IWebBrowser2*>(browser.Get());
        m_output(L"event BeforeNavigate2 (frame) " + url);
        // Cancelling affects this frame only; the others and the page itself go on.
        if (m_browser->FireBeforeNavigate2(url, 0, source)) {
            m_output(L"frame navigation cancelled: " + url);
            continue;
        }
        m_output(L"event NavigateComplete2 (frame) " + url);
        m_browser->FireNavigateComplete2(url, source);
        m_output(L"event DocumentComplete (frame) " + url);
        m_browser->FireDocumentComplete(url, source);
    }
}

void CHost::PageChanged()
{
    // Only marks the area as outdated; the drawing happens when WM_PAINT is handled, so several
    // changes in a row cost one repaint.
    if (m_server)
        InvalidateRect(m_server, nullptr, TRUE);
}

// Handles the messages that are waiting and returns without waiting for more.
void CHost::Pump()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // A click in a bar or a window may have asked for a navigation.
    if (!m_pending.empty() && !m_navigating)
        RunPending();
}

bool CHost::ClickId(const std::wstring& id)
{
    dom::Node* node = m_page ? dom::FindById(*m_page->tree.root, id) : nullptr;
    if (!node) {
        m_output(L"click: no element with id " + id);
        return false;
    }
    m_output(L"click #" + id);
    ClickElement(m_page, node);
    // Following a link only queues its target. Running the queue here means the new page is loaded
    // when the method returns.
    RunPending();
    return true;
}

bool CHost::PrintElement(const std::wstring& id)
{
    dom::Node* node = m_page ? dom::FindById(*m_page->tree.root, id) : nullptr;
    m_output(L"element #" + id + L": " + (node ? dom::OuterHtml(*node) : L"(none)"));
    return node != nullptr;
}

// Looks for the text in the href as written, not in the link's visible words, and clicks the first
// link in document order that contains it.
bool CHost::ClickLink(const std::wstring& text)
{
    if (!m_page)
        return false;
    for (dom::Node* link : dom::FindByTag(*m_page->tree.root, L"a")) {
        const std::wstring* href = link->Attribute(L"href");
        if (href && href->find(text) != std::wstring::npos) {
            m_output(L"click link " + *href);
            ClickElement(m_page, link);
            RunPending();
            return true;
        }
    }
    m_output(L"click: no link with " + text);
    return false;
}

// Clicks the middle of the status bar's first child window by sending messages, so the real mouse
// pointer plays no part.
bool CHost::ClickStatusPane()
{
    HWND pane = GetWindow(m_status, GW_CHILD);
    RECT r;
    if (!pane || !GetWindowRect(pane, &r)) {
        m_output(L"click: the status bar has no pane");
        return false;
    }
    // The point in the status bar's client area: a pane that lets the mouse through (a static
    // without SS_NOTIFY) leaves the clicks to the status bar, as the mouse would.
    POINT centre = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ScreenToClient(m_status, &centre);
    m_output(L"click status pane at " + std::to_wstring(centre.x) + L"," + std::to_wstring(centre.y));
    const LPARAM where = MAKELPARAM(centre.x, centre.y);
    // A real click is preceded by a mouse move that makes Windows ask for the cursor, so code that
    // watches for this message sees it before the button.
    SendMessageW(m_status, WM_SETCURSOR, reinterpret_cast<WPARAM>(m_status), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    SendMessageW(m_status, WM_LBUTTONDOWN, MK_LBUTTON, where);
    SendMessageW(m_status, WM_LBUTTONUP, 0, where);
    Pump();
    RunPending();
    return true;
}

bool CHost::WaitForFile(const std::wstring& path)
{
    // Two minutes, in milliseconds.
    const ULONGLONG limit = GetTickCount64() + 120000;
    while (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        if (GetTickCount64() > limit) {
            m_output(L"gave up waiting for " + path);
            return false;
        }
        // Sleeps until a message arrives or 100 ms have passed, then looks again. Pumping in
        // between keeps the add-ons' windows and timers working, which may be what produces the
        // file.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        Pump();
    }
    m_output(L"waited for " + path);
    return true;
}

// Creates a bar the first time it is shown and keeps it afterwards, so hiding and showing again
// uses the same object and window. Hiding a bar that is unknown or already hidden succeeds and
// does nothing. A bar whose creation fails at any step is not added to the list.
HRESULT CHost::ShowBar(const CLSID& clsid, bool show)
{
    auto found = std::find_if(m_bars.begin(), m_bars.end(), [&](const Bar& b) { return b.clsid == clsid; });
    if (!show) {
        if (found != m_bars.end() && found->visible) {
            found->visible = false;
            found->band->ShowDW(FALSE);
            Layout();
            m_output(L"bar " + GuidText(clsid) + L" hidden");
        }
        return S_OK;
    }
    if (found == m_bars.end()) {
        Bar bar;
        bar.clsid = clsid;
        bar.module = ModuleOf(clsid);
        HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectWithSite,
                                      reinterpret_cast<void**>(bar.object.GetAddressOf()));
        if (FAILED(hr)) {
            m_output(L"bar " + GuidText(clsid) + L" not created: " + HresultText(hr));
            return hr;
        }
        if (std::find(m_modules.begin(), m_modules.end(), bar.module) == m_modules.end())
            m_modules.push_back(bar.module);
        if (FAILED(hr = bar.object.As(&bar.band))) {
            m_output(L"bar " + GuidText(clsid) + L" has no IDeskBand");
            return hr;
        }
        // The band makes its window in the host's client area, so the host has its size first.
        RECT client;
        GetClientRect(m_tab, &client);
        SetWindowPos(m_barHost, nullptr, 0, 0, client.right, kDefaultBarHeight, SWP_NOZORDER | SWP_NOMOVE);
        bar.site = Make<CBandSite>(m_barHost, m_browser);
        hr = bar.object->SetSite(static_cast<IOleWindow*>(bar.site.Get()));
        if (FAILED(hr)) {
            m_output(L"bar " + GuidText(clsid) + L": SetSite " + HresultText(hr));
            // Lets the object drop whatever it kept of the site before the failed bar is released.
            bar.object->SetSite(nullptr);
            return hr;
        }
        DESKBANDINFO info = {};
        info.dwMask = DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS | DBIM_BKCOLOR;
        bar.band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info);
        // Takes the larger of the actual and the minimum height. The structure starts zeroed, so a
        // band that fills in neither gets the default of 27.
        bar.height = std::max<LONG>(info.ptActual.y, info.ptMinSize.y);
        if (bar.height <= 0)
            bar.height = kDefaultBarHeight;
        bar.band->GetWindow(&bar.bandWindow);
        m_output(L"bar " + GuidText(clsid) + L" created from " + bar.module + L", height " + std::to_wstring(bar.height));
        m_bars.push_back(std::move(bar));
        // Adding to the vector may move its elements, so the iterator is taken anew.
        found = m_bars.end() - 1;
    }
    // One horizontal bar at a time.
    for (auto& other : m_bars)
        if (&other != &*found && other.visible) {
            other.visible = false;
            other.band->ShowDW(FALSE);
        }
    // Has to be set before Layout, which makes room only for a visible bar; the bar host's WM_SIZE
    // likewise moves only visible bands. The band is told to show itself after that, when its
    // place is ready.
    found->visible = true;
    Layout();
    found->band->ShowDW(TRUE);
    m_output(L"bar " + GuidText(clsid) + L" shown");
    return S_OK;
}

// Hides the band, closes it and takes its site away, in that order, so it can still reach the
// browser while it closes. The entry stays in the list, because Close is walking it.
void CHost::CloseBar(Bar& bar)
{
    if (bar.visible)
        bar.band->ShowDW(FALSE);
    bar.visible = false;
    bar.band->CloseDW(0);
    bar.object->SetSite(nullptr);
    m_output(L"bar " + GuidText(bar.clsid) + L" closed");
}

void CHost::Report()
{
    // Lets outstanding messages take effect first, so the report shows the settled state.
    Pump();
    m_output(L"page " + CurrentUrl());
    m_output(L"title " + CurrentTitle());
    if (m_page)
        m_output(std::wstring(L"compatMode ") + (m_page->tree.quirks ? L"BackCompat" : L"CSS1Compat"));
    // Asked for 0 parts, the status bar only returns how many it has; the second call fills in the
    // edges.
    const int parts = static_cast<int>(SendMessageW(m_status, SB_GETPARTS, 0, 0));
    std::vector<int> edges(static_cast<size_t>(std::max(parts, 0)));
    SendMessageW(m_status, SB_GETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    for (int k = 0; k < parts; ++k) {
        const LRESULT length = LOWORD(SendMessageW(m_status, SB_GETTEXTLENGTHW, k, 0));
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        SendMessageW(m_status, SB_GETTEXTW, k, reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length));
        m_output(L"status part " + std::to_wstring(k) + L" right " + std::to_wstring(edges[static_cast<size_t>(k)]) +
                 L": " + text);
    }
    m_output(L"windows");
    ReportWindow(m_frame, 1);
}

// Prints the window and then its children in z-order, indented two more spaces per level.
// Positions are relative to the parent; the frame has none, so its position is in screen
// coordinates.
void CHost::ReportWindow(HWND window, int depth)
{
    RECT r;
    GetWindowRect(window, &r);
    POINT origin = {r.left, r.top};
    if (HWND parent = GetParent(window))
        ScreenToClient(parent, &origin);
    std::wstring line(static_cast<size_t>(depth) * 2, L' ');
    line += ClassOf(window) + L" id=" + std::to_wstring(GetDlgCtrlID(window)) + L" \"" + TextOf(window) + L"\" " +
            (IsWindowVisible(window) ? L"visible" : L"hidden") + L" " + std::to_wstring(origin.x) + L"," +
            std::to_wstring(origin.y) + L" " + std::to_wstring(r.right - r.left) + L"x" +
            std::to_wstring(r.bottom - r.top);
    m_output(line);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        ReportWindow(child, depth + 1);
}

std::wstring CHost::Markup() const
{
    return m_page ? dom::SerialiseDocument(m_page->tree) : std::wstring();
}

// Takes the host down in the order the add-ons depend on: bars, OnQuit, helpers, page, browser,
// windows, and the modules last. Returns true when none of the modules is loaded any more, which
// is also the answer when there were none.
bool CHost::Close()
{
    for (auto& bar : m_bars)
        CloseBar(bar);
    m_bars.clear();
    m_output(L"event OnQuit");
    m_browser->FireOnQuit();
    for (auto& helper : m_helpers) {
        HRESULT hr = helper.object->SetSite(nullptr);
        m_output(L"helper " + GuidText(helper.clsid) + L" detached: SetSite(NULL) " + HresultText(hr));
    }
    m_helpers.clear();
    // Counted after the helpers have lost their site, which is their last chance to unsubscribe.
    if (size_t left = m_browser->EventSinkCount())
        m_output(L"browser event sinks left subscribed: " + std::to_wstring(left));
    m_document.Reset();
    if (m_page)
        m_page->Unload();
    m_page.reset();
    // Reset gives up only the host's own reference; an add-on that kept one is left with a
    // disconnected object.
    m_browser->Disconnect();
    m_browser.Reset();
    // The windows go before the modules: an add-on may have subclassed them.
    if (m_frame)
        DestroyWindow(m_frame);
    m_frame = m_frameTab = m_tab = m_view = m_server = m_barHost = m_status = nullptr;
    // Handles what destroying the windows left in the queue before the modules are asked whether
    // they can go.
    Pump();

    for (const auto& module : m_modules) {
        HMODULE loaded = LoadedModule(module);
        if (!loaded)
            continue;
        using CanUnload = HRESULT(STDAPICALLTYPE*)();
        auto canUnload = reinterpret_cast<CanUnload>(reinterpret_cast<void*>(GetProcAddress(loaded, "DllCanUnloadNow")));
        m_output(L"module " + module + L": DllCanUnloadNow " + (canUnload ? HresultText(canUnload()) : L"missing"));
    }
    // Has COM unload the libraries that say they are no longer needed, so it can only work after
    // the objects above are released. The loop below then checks what is really still loaded,
    // whatever the modules answered.
    CoFreeUnusedLibraries();
    bool allGone = true;
    for (const auto& module : m_modules) {
        bool gone = !LoadedModule(module);
        allGone = allGone && gone;
        m_output(L"module " + module + (gone ? L" unloaded" : L" still loaded"));
    }
    m_modules.clear();
    return allGone;
}

} // namespace testhost
