/*
 * Runs one browser tab, joining a Chromium page to the browser object, helpers and explorer bars
 * that work on it. The tab has its own UI thread for its windows, helpers and event handlers, and
 * the page's document, frame and click callbacks post their work there. A main-frame navigation
 * counts as requested, then as navigating once it is announced, and ends when its loaded event has
 * been handled. These counters and the list of completed documents are guarded by m_stateMutex,
 * and WaitForDocument sleeps on m_stateChanged until they settle. Close takes everything apart in
 * a fixed order.
 */
#include "host/Tab.h"

#include "host/AddonLoader.h"
#include "host/BandSite.h"
#include "host/ButtonFace.h"
#include "host/BrowserWindow.h"
#include "host/ModuleResources.h"
#include "platform/text/Text.h"
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace host {

using platform::cdp::CCdpError;

namespace {

const wchar_t kFrameTabClass[] = L"Frame Tab";
const wchar_t kTabWindowClass[] = L"TabWindowClass";
const wchar_t kPageViewClass[] = L"Internet Explorer_Server";
const wchar_t kBandHostClass[] = L"BrowserBarHost";
// The constructor adds this binding to the page and DocumentFor hands its name to each document
// context, so both sides must use the same one.
const char kClickBinding[] = "__vantroElementClick";
constexpr int kStatusBarId = 1001;

// Copies the tab's page picture into the page view.
LRESULT PageViewProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != platform::WM_PAINT) return platform::DefWindowProc(hwnd, message, wParam, lParam);
    platform::PAINTSTRUCT ps;
    HDC dc = platform::BeginPaint(hwnd, &ps);
    RECT client;
    platform::GetClientRect(hwnd, &client);
    platform::FillSolidRect(dc, &client, RGB(255, 255, 255));
    // CreateWindows stores the pointer after the window exists; a paint before that only fills the
    // view with white.
    if (auto* tab = reinterpret_cast<CTab*>(platform::GetWindowLongPtr(hwnd, platform::GWLP_USERDATA))) {
        platform::DrawOnDC(
            dc,
            [](platform::Bitmap& bitmap, const RECT& clip, void* context) {
                const ArgbImage& image = *static_cast<const ArgbImage*>(context);
                // Draws only where clip, bitmap and picture overlap: a picture 800 wide in a view
                // 1000 wide leaves the last 200 columns white. The alpha byte is forced to opaque.
                for (int y = std::max<int>(0, clip.top); y < std::min<int>({clip.bottom, bitmap.height, image.height}); ++y)
                    for (int x = std::max<int>(0, clip.left); x < std::min<int>({clip.right, bitmap.width, image.width}); ++x)
                        bitmap.At(x, y) = image.pixels[static_cast<size_t>(y) * image.width + x] | 0xff000000u;
            },
            &tab->PageImage());
    }
    platform::EndPaint(hwnd, &ps);
    return 0;
}

// Keeps the explorer bar's window as large as its host.
LRESULT BandHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == platform::WM_SIZE) {
        RECT client;
        platform::GetClientRect(hwnd, &client);
        for (HWND child : platform::GetChildWindows(hwnd))
            platform::MoveWindow(child, 0, 0, client.right, client.bottom, true);
        return 0;
    }
    if (message == platform::WM_PAINT) return PaintButtonFace(hwnd);
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

LRESULT PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == platform::WM_PAINT) return PaintButtonFace(hwnd);
    return platform::DefWindowProc(hwnd, message, wParam, lParam);
}

void RegisterTabClasses()
{
    // The classes are shared by the tabs of the process, so only the first tab registers them.
    static std::once_flag once;
    std::call_once(once, [] {
        for (auto [name, proc] : {std::pair{kFrameTabClass, &PlainProc}, std::pair{kTabWindowClass, &PlainProc},
                                  std::pair{kPageViewClass, &PageViewProc}, std::pair{kBandHostClass, &BandHostProc}}) {
            platform::WNDCLASS wc;
            wc.lpszClassName = name;
            wc.lpfnWndProc = proc;
            platform::RegisterClass(&wc);
        }
    });
}

// An empty frameId stands for the main frame. The cast back from the interface is valid because
// the object was just made as a CWebBrowser.
CComPtr<CWebBrowser> NewBrowser(ITabHost* host, const std::string& frameId)
{
    CComPtr<IWebBrowser2> browser = platform::com::MakeComObject<CWebBrowser, IWebBrowser2>(host, frameId);
    return CComPtr<CWebBrowser>(static_cast<CWebBrowser*>(browser.Get()));
}

HFONT UiFont()
{
    // Made on the first call and then shared by later tabs, so no single tab may delete it.
    static HFONT font = platform::CreateFont(-12, platform::FW_NORMAL, false, false, L"Segoe UI");
    return font;
}

}  // namespace

CTab::CTab(CBrowserWindow& window, int number) : m_window(window), m_number(number)
{
    RegisterTabClasses();
    m_thread = std::make_unique<CUiThread>();
    auto connection = m_window.Connection();
    std::string targetId = connection->CreateTarget("about:blank");
    m_page = std::make_unique<CChromiumPage>(connection, targetId);
    // The windows and COM objects belong to the tab's thread and are therefore made on it. Invoke
    // waits, so the tab is ready when the constructor returns.
    m_thread->Invoke([this] {
        CreateWindows();
        m_browser = NewBrowser(this, std::string());
        PageCallbacks callbacks;
        // The arguments are captured by value because the posted work runs after the callback has
        // returned.
        callbacks.onDocumentRequest = [this](const DocumentRequest& r) { m_thread->Post([this, r] { OnDocumentRequest(r); }); };
        callbacks.onFrameLoaded = [this](const std::string& frame, const std::string& url, bool main) {
            m_thread->Post([this, frame, url, main] { OnFrameLoaded(frame, url, main); });
        };
        callbacks.onFrameDetached = [this](const std::string& frame) { m_thread->Post([this, frame] { OnFrameDetached(frame); }); };
        callbacks.onBinding = [this](const std::string& name, const std::string& payload) {
            if (name == kClickBinding) m_thread->Post([this, payload] { OnClick(payload); });
        };
        callbacks.onMarkupReadAhead = [this](std::shared_ptr<const std::string> markup) {
            m_thread->Post([this, markup = std::move(markup)] {
                // The exchange empties m_onMarkupCopy before the call, so the function runs at
                // most once and may set a new one while it runs.
                if (auto onCopy = std::exchange(m_onMarkupCopy, nullptr)) onCopy(markup);
            });
        };
        callbacks.resolveResource = [](const std::string& module, const std::string& name) {
            return LoadModuleResource(module, name);
        };
        RECT area = m_window.TabArea();
        bool headless = m_window.Options().headless;
        // A real window passes 0 for both sizes. Headless, the height is the tab area less the
        // status bar, and at least 1.
        m_page->Start(callbacks, headless ? area.right - area.left : 0,
                      headless ? std::max<int>(1, area.bottom - area.top - platform::STATUSBAR_HEIGHT) : 0);
        m_page->AddBinding(kClickBinding);
        // What the helpers wrote into the page reaches it by the end of each piece of work.
        m_thread->SetAfterWork([this] {
            // Close sets m_closed inside its own piece of work, so the step after that piece
            // already leaves the page alone.
            if (!m_closed) m_page->Flush(false);
        });
        // Helpers receive the browser as their site and may use it at once, so windows, browser
        // and page must be set up before this.
        LoadHelpers();
        Layout();
    });
}

CTab::~CTab() { Close(); }

void CTab::CreateWindows()
{
    RECT area = m_window.TabArea();
    int width = area.right - area.left, height = area.bottom - area.top;
    using namespace platform;
    // The windows nest: the frame tab holds the tab window, which holds the band host, the page
    // view and the status bar. Close relies on this by destroying only the outermost one.
    m_frameTab = CreateWindowEx(0, kFrameTabClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, area.left, area.top, width,
                                height, m_window.Frame(), 0, nullptr, nullptr);
    // The newest tab is the last child of the frame, where the status-pane search looks.
    SetWindowPos(m_frameTab, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    m_tabWindow = CreateWindowEx(0, kTabWindowClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                                 m_frameTab, 0, nullptr, nullptr);
    // Starts without WS_VISIBLE and with no height; Layout shows it once a band has given
    // m_bandHeight a value.
    m_bandHost = CreateWindowEx(0, kBandHostClass, L"", WS_CHILD, 0, 0, width, 0, m_tabWindow, 0, nullptr, nullptr);
    m_pageView = CreateWindowEx(0, kPageViewClass, L"", WS_CHILD | WS_VISIBLE, 0, 0, width, height - STATUSBAR_HEIGHT,
                                m_tabWindow, 0, nullptr, nullptr);
    // PageViewProc finds the tab through this raw pointer, so the window must be destroyed before
    // the tab is.
    SetWindowLongPtr(m_pageView, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // For a child window the menu argument carries the control's id.
    m_statusBar = CreateWindowEx(0, STATUSCLASSNAME, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, width,
                                 STATUSBAR_HEIGHT, m_tabWindow, reinterpret_cast<HMENU>(kStatusBarId), nullptr, nullptr);
    SendMessage(m_statusBar, WM_SETFONT, reinterpret_cast<WPARAM>(UiFont()), 1);
}

void CTab::LoadHelpers()
{
    for (const CLSID& clsid : BrowserHelperObjects()) {
        CComPtr<IObjectWithSite> helper;
        std::string error;
        HRESULT hr = CreateRegisteredObject(clsid, IID_IObjectWithSite, reinterpret_cast<void**>(&helper), &error);
        // A helper that cannot be created is reported and skipped, so the others still load.
        if (FAILED(hr) || !helper) {
            m_window.Report("helper " + platform::com::GuidToNarrowString(clsid) + " not loaded: " + error);
            continue;
        }
        hr = helper->SetSite(static_cast<IWebBrowser2*>(m_browser.Get()));
        // A helper that refuses its site is reported but kept in the list, so Close calls
        // SetSite(nullptr) on it as well.
        if (FAILED(hr)) m_window.Report("helper " + platform::com::GuidToNarrowString(clsid) + " refused its site");
        m_helpers.push_back(helper);
    }
}

void CTab::Layout()
{
    using namespace platform;
    RECT area = m_window.TabArea();
    int width = area.right - area.left, height = area.bottom - area.top;
    MoveWindow(m_frameTab, area.left, area.top, width, height, true);
    MoveWindow(m_tabWindow, 0, 0, width, height, true);
    MoveWindow(m_bandHost, 0, 0, width, m_bandHeight, true);
    // Shown without activation, so that opening a band does not take the focus.
    ShowWindow(m_bandHost, m_bandHeight > 0 ? SW_SHOWNA : SW_HIDE);
    // Band and page share the height above the status bar; the lower limit of 1 keeps the size
    // positive when the frame is very small.
    int pageHeight = std::max(1, height - m_bandHeight - STATUSBAR_HEIGHT);
    MoveWindow(m_pageView, 0, m_bandHeight, width, pageHeight, true);
    // A status bar places itself along its parent's bottom edge when it gets WM_SIZE.
    SendMessage(m_statusBar, WM_SIZE, SIZE_RESTORED, MAKELPARAM(width, height));
    // The parts the browser gives its status bar: text, progress, a part that the pane sits
    // at the right end of, the zone, the zoom.
    int parts[5] = {width - 520, width - 420, width - 250, width - 60, -1};
    // The values are right edges, and -1 means up to the end of the bar. At width 1000 the edges
    // are 480, 580, 750 and 940, so the zone in part 3 spans 750 to 940.
    SendMessage(m_statusBar, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(parts));
    std::wstring zone = std::wstring(L"Internet | Protected Mode: ") + (m_window.Options().protectedMode ? L"On" : L"Off");
    SendMessage(m_statusBar, SB_SETTEXTW, 3, reinterpret_cast<LPARAM>(zone.c_str()));
    SendMessage(m_statusBar, SB_SETTEXTW, 4, reinterpret_cast<LPARAM>(L"100%"));
    // Headless, the page's viewport is the page view; a real window keeps its own size.
    if (m_window.Options().headless) {
        try {
            m_page->SetViewport(width, pageHeight);
        } catch (const CCdpError&) {
        }
    }
}

void CTab::SetVisible(bool visible)
{
    // Posted, not awaited: the window may change only after this has returned.
    m_thread->Post([this, visible] { platform::ShowWindow(m_frameTab, visible ? platform::SW_SHOWNA : platform::SW_HIDE); });
}

void CTab::SetStatusText(const std::wstring& text)
{
    platform::SendMessage(m_statusBar, platform::SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(text.c_str()));
}

HWND CTab::FrameWindow() { return m_window.Frame(); }

DocumentContextPtr CTab::DocumentFor(const std::string& frameId)
{
    // An empty id means the main frame and skips the check; an id the page does not know gives
    // null.
    if (!frameId.empty() && !m_page->HasFrame(frameId)) return nullptr;
    auto context = std::make_shared<DocumentContext>();
    // A helper may keep a document longer than the tab lives, so Close sets this pointer and
    // registerClickElement to null through m_documents.
    context->page = m_page.get();
    context->frameId = frameId;
    context->clickBinding = kClickBinding;
    context->isModule = IsLoadedModule;
    // Gives the element a number that the page can send back; OnClick looks it up in
    // m_clickElements. The entries go when a new main document is announced and when the tab
    // closes.
    context->registerClickElement = [this](CHtmlElement* element) {
        int token = m_nextToken++;
        m_clickElements[token] = element;
        return token;
    };
    // The list holds weak references, so it keeps no document alive; expired entries are dropped
    // here to stop it from growing.
    std::erase_if(m_documents, [](const auto& weak) { return weak.expired(); });
    m_documents.push_back(context);
    return context;
}

void CTab::OpenInNewTab(const std::string& url) { m_window.OpenTabLater(url); }

void CTab::RequestClose()
{
    CBrowserWindow* window = &m_window;
    // Closing stops the tab's own thread, so the request is handed to the window's thread instead.
    window->Thread().Post([window, this] { window->CloseTab(this); });
}

HRESULT CTab::ShowBand(const CLSID& clsid, bool show)
{
    std::wstring key = platform::com::GuidToString(clsid);
    auto it = m_bands.find(key);
    if (!show) {
        // Hiding a band that was never created counts as success. One that exists is only hidden
        // and stays in m_bands, so showing it again reuses the object.
        if (it == m_bands.end()) return S_OK;
        it->second->ShowDW(FALSE);
        m_bandHeight = 0;
        Layout();
        return S_OK;
    }
    if (it == m_bands.end()) {
        CComPtr<IDeskBand> band;
        std::string error;
        HRESULT hr = CreateRegisteredObject(clsid, IID_IDeskBand, reinterpret_cast<void**>(&band), &error);
        if (FAILED(hr) || !band) {
            m_window.Report("explorer bar " + platform::WideToUtf8(key) + " not created: " + error);
            // Creation may report success and still give no object; the caller then gets E_FAIL
            // rather than a success code.
            return FAILED(hr) ? hr : E_FAIL;
        }
        // One site, made with the first band, serves the later bands too.
        if (!m_bandSite)
            platform::com::CreateComObject<CBandSite>(nullptr, IID_IOleWindow, reinterpret_cast<void**>(&m_bandSite),
                                                      m_bandHost, static_cast<IWebBrowser2*>(m_browser.Get()));
        CComPtr<IObjectWithSite> withSite;
        band.QueryInterface(&withSite);
        if (!withSite || FAILED(withSite->SetSite(static_cast<IOleWindow*>(m_bandSite.Get())))) {
            m_window.Report("explorer bar " + platform::WideToUtf8(key) + " refused its site");
            return E_FAIL;
        }
        // A band enters the map only after it has accepted its site, so a refused one is created
        // anew on the next request.
        it = m_bands.emplace(key, band).first;
    }
    DESKBANDINFO info;
    info.dwMask = DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS | DBIM_BKCOLOR;
    it->second->GetBandInfo(0, 0, &info);
    // A band that names no minimum height gets 27. Layout then makes the room before ShowDW shows
    // the band in it.
    m_bandHeight = info.ptMinSize.y > 0 ? info.ptMinSize.y : 27;
    Layout();
    it->second->ShowDW(TRUE);
    return S_OK;
}

CWebBrowser* CTab::FrameBrowser(const std::string& frameId)
{
    // Each frame gets its browser object on first use and keeps it until OnFrameDetached, so
    // handlers see the same object in successive events of a frame.
    auto it = m_frames.find(frameId);
    if (it == m_frames.end())
        it = m_frames.emplace(frameId, NewBrowser(this, frameId)).first;
    return it->second.Get();
}

void CTab::OnDocumentRequest(const DocumentRequest& request)
{
    // Each path answers the request exactly once. A closed tab lets it pass without announcing it,
    // since its browser and helpers are gone.
    if (m_closed) {
        m_page->ContinueRequest(request.requestId);
        return;
    }
    if (AnnounceNavigation(request.url, request.frameId, request.mainFrame))
        m_page->ContinueRequest(request.requestId);
    else
        m_page->FailRequest(request.requestId);
}

bool CTab::AnnounceNavigation(const std::string& url, const std::string& frameId, bool mainFrame)
{
    CWebBrowser* target = mainFrame ? m_browser.Get() : FrameBrowser(frameId);
    if (mainFrame) {
        // A new top-level document: the old one's elements are gone with it.
        m_clickElements.clear();
        std::lock_guard lock(m_stateMutex);
        // The step from requested to navigating happens under one lock; otherwise WaitForDocument
        // could see both counters at 0 in between. A link or script in the page starts navigations
        // that were never counted as requested, hence the test for more than 0.
        ++m_navigating;
        if (m_requested > 0) --m_requested;
        m_anyNavigation = true;
        m_loadStarted = std::chrono::steady_clock::now();
    }
    // A helper that reads the new document's markup says so among the handlers.
    if (mainFrame) {
        // Clears what the previous document's handlers asked for, before the event below lets them
        // ask again.
        m_page->ReadBodyMarkupAhead(false);
        m_onMarkupCopy = nullptr;
    }
    // Fired without the lock, because a handler may start another navigation, and StartNavigation
    // takes the same mutex. Events come from the main browser even for a frame; target tells which
    // browser object is navigating.
    bool cancel = platform::browser::FireBeforeNavigate2(m_browser->Events(), static_cast<IWebBrowser2*>(target),
                                                         platform::Utf8ToWide(url));
    // What the handlers wrote is sent before the caller lets the navigation go on or fails it.
    m_page->Flush(false);
    if (cancel) {
        if (mainFrame) {
            m_page->ReadBodyMarkupAhead(false);
            std::lock_guard lock(m_stateMutex);
            // A cancelled navigation gets no loaded event of its own, so its count is taken back
            // here and the waiters are woken.
            --m_navigating;
            m_stateChanged.notify_all();
        }
        return false;
    }
    if (mainFrame) SetStatusText(L"Opening page " + platform::Utf8ToWide(url) + L"...");
    return true;
}

void CTab::OnFrameLoaded(const std::string& frameId, const std::string& url, bool mainFrame)
{
    if (m_closed) return;
    // Frames raise their event but leave counters, address, status text and title alone; these
    // follow the main document only.
    if (!mainFrame) {
        platform::browser::FireDocumentComplete(m_browser->Events(), static_cast<IWebBrowser2*>(FrameBrowser(frameId)),
                                                platform::Utf8ToWide(url));
        return;
    }
    {
        // The blank page a new tab starts with is no document of the user's: nothing was
        // asked of the tab yet.
        std::lock_guard lock(m_stateMutex);
        // An about:blank asked for through Navigate does not stop here, because StartNavigation
        // has already set m_anyNavigation.
        if (url == "about:blank" && m_completed.empty() && m_navigating == 0 && m_requested == 0 && !m_anyNavigation)
            return;
        m_anyNavigation = true;
    }
    m_window.SetAddress(this, platform::Utf8ToWide(url));
    // The browser's error page: the document asked for could not be loaded.
    std::string failed = m_page->UnreachableUrl();
    SetStatusText(failed.empty() ? L"Done" : L"Cannot open " + platform::Utf8ToWide(failed));
    auto fired = std::chrono::steady_clock::now();
    platform::browser::FireDocumentComplete(m_browser->Events(), static_cast<IWebBrowser2*>(m_browser.Get()),
                                            platform::Utf8ToWide(url));
    // What the handlers wrote is on its way to the page, behind everything they already saw
    // carried out there; whatever asks the page next is answered after it.
    m_page->Flush(false);
    auto returned = std::chrono::steady_clock::now();
    std::lock_guard lock(m_stateMutex);
    // If the load started at 0 ms, the event fired at 300 and the handlers returned at 340, loadMs
    // is 300 and handlersMs is 40.
    m_times.loadMs = std::chrono::duration<double, std::milli>(fired - m_loadStarted).count();
    m_times.handlersMs = std::chrono::duration<double, std::milli>(returned - fired).count();
    // Stands in until the writes are sent. It must come before WhenSent, or it could overwrite the
    // later time: 40 ms first, then perhaps 55.
    m_written->store(m_times.handlersMs);
    m_page->WhenSent([written = m_written, fired] {
        written->store(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fired).count());
    });
    // The new entry and the lower counter change under one lock, so a waiter sees both together.
    m_completed.push_back(url);
    if (m_navigating > 0) --m_navigating;
    // An error page ends whatever its navigation had started.
    if (!failed.empty()) m_navigating = 0;
    // Empty after a document that loaded, so LastFailure speaks only of the newest main document.
    m_failedUrl = failed;
    m_stateChanged.notify_all();
    ReadTitle();
}

void CTab::ReadTitle()
{
    CBrowserWindow* window = &m_window;
    // The title comes with a later answer, so the caller does not wait. An error keeps the title
    // shown; a missing value gives an empty one.
    m_page->Session().Post("Runtime.evaluate", {{"expression", "document.title"}, {"returnByValue", true}},
                           [window, this](const Json& result, const std::string& error) {
                               if (!error.empty()) return;
                               std::string title = result.value("result", Json::object()).value("value", std::string());
                               window->SetTitle(this, platform::Utf8ToWide(title));
                           });
}

void CTab::OnFrameDetached(const std::string& frameId)
{
    auto it = m_frames.find(frameId);
    if (it == m_frames.end()) return;
    // A helper may still hold the frame's browser, so it is cut off from the tab and not merely
    // released.
    it->second->Detach();
    m_frames.erase(it);
}

void CTab::OnClick(const std::string& payload)
{
    // With exceptions turned off, malformed text gives a value that is no object and the next line
    // drops it.
    Json click = Json::parse(payload, nullptr, false);
    if (!click.is_object()) return;
    auto it = m_clickElements.find(click.value("token", 0));
    if (it == m_clickElements.end()) return;
    // Holds a reference of its own while the handlers run, since a handler may cause the element's
    // entry to be removed.
    CComPtr<CHtmlElement> element = it->second;
    bool allowed = element->FireClick("");
    m_page->Flush(false);
    if (!allowed) return;
    // Nobody stopped it: what the click would have done by itself.
    std::string href = click.value("href", std::string());
    // A click without an address, or with a script address, starts no navigation here.
    if (href.empty() || href.rfind("javascript:", 0) == 0) return;
    std::string frame = element->Context()->frameId;
    if (click.value("target", std::string()) == "_blank")
        OpenInNewTab(href);
    else
        StartNavigation(href, frame);
}

void CTab::Navigate(const std::string& url)
{
    if (!url.empty()) StartNavigation(url, "");
}

namespace {

// Addresses whose documents Chromium makes without a request that could announce them.
bool IsLocalAddress(const std::string& url)
{
    // rfind with position 0 tests only the start of the text.
    return url.rfind("about:", 0) == 0;
}

}  // namespace

void CTab::StartNavigation(const std::string& url, const std::string& frameId)
{
    if (frameId.empty()) {
        std::lock_guard lock(m_stateMutex);
        // Counted before the page is asked, so a WaitForDocument called right after Navigate
        // already sees it pending.
        ++m_requested;
        m_anyNavigation = true;
    }
    if (IsLocalAddress(url)) {
        // No document request will come for such an address, so the announcement is made by hand,
        // on the tab's thread where handlers run.
        m_thread->Post([this, url, frameId] { StartLocalNavigation(url, frameId); });
        return;
    }
    m_page->Navigate(url, frameId, [this, url, frameId](bool newDocument, const std::string& error) {
        if (!frameId.empty()) return;
        std::lock_guard lock(m_stateMutex);
        // Kept by the address as it was asked for; LastFailure looks it up by the address the
        // browser reports.
        if (!error.empty()) m_navigationErrors[url] = error;
        m_lastNavigationError = error;
        // With a new document, AnnounceNavigation lowers the counter. Without one, as for a jump
        // within the page, nothing else would, so it is done here.
        if (newDocument) return;
        if (m_requested > 0) --m_requested;
        m_stateChanged.notify_all();
    });
}

void CTab::StartLocalNavigation(const std::string& url, const std::string& frameId)
{
    if (m_closed) return;
    bool mainFrame = frameId.empty();
    // This has already turned the request into a running navigation. If a handler cancels, the
    // count is taken back there and the page is never asked.
    if (!AnnounceNavigation(url, frameId, mainFrame)) return;
    m_page->Navigate(url, frameId, [this, mainFrame](bool newDocument, const std::string&) {
        // No loaded event follows without a new document, so the running count is lowered here.
        if (newDocument || !mainFrame) return;
        std::lock_guard lock(m_stateMutex);
        if (m_navigating > 0) --m_navigating;
        m_stateChanged.notify_all();
    });
}

std::optional<CTab::LoadFailure> CTab::LastFailure() const
{
    std::lock_guard lock(m_stateMutex);
    // No address means that the newest main document loaded, or that none has completed yet.
    if (m_failedUrl.empty()) return std::nullopt;
    auto it = m_navigationErrors.find(m_failedUrl);
    // The browser may have written the address in its own form ("http://a.test" as
    // "http://a.test/"): then the reason is the last failure's.
    return LoadFailure{m_failedUrl, it == m_navigationErrors.end() ? m_lastNavigationError : it->second};
}

bool CTab::CapturePage()
{
    // The whole capture runs on the tab's thread, where PageViewProc also reads m_pageImage, so
    // the picture is not replaced during a paint.
    return m_thread->Invoke([this] {
        // The page as it stands once its pictures are in: the images of the document decoded
        // (for at most a few seconds), then two pictures in a row alike, as a style sheet's
        // pictures tell nobody when they are in.
        std::string png;
        try {
            // A picture that fails to decode counts as finished, and the timer ends the wait after
            // 5 seconds. An error here is dropped, since a screenshot may still succeed.
            m_page->Evaluate("Promise.race([Promise.all(Array.from(document.images, (i) => i.decode().catch(() => null))),"
                             " new Promise((done) => setTimeout(done, 5000))]).then(() => null)");
        } catch (const CCdpError&) {
        }
        try {
            png = m_page->CaptureScreenshot();
            // At most 20 further pictures, 100 ms apart, so about 2 seconds of pauses. A page that
            // never settles, such as one with an animation, yields the last picture taken.
            for (int attempt = 0; attempt < 20; ++attempt) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                std::string again = m_page->CaptureScreenshot();
                if (again == png) break;
                png = std::move(again);
            }
        } catch (const CCdpError&) {
            // An error after the first picture keeps that picture; only a capture without any
            // fails.
            if (png.empty()) return false;
        }
        ArgbImage image;
        if (!DecodePng(png, image)) return false;
        m_pageImage = std::move(image);
        platform::InvalidateRect(m_pageView, nullptr, false);
        return true;
    });
}

CTab::PageTimes CTab::LastPageTimes() const
{
    std::lock_guard lock(m_stateMutex);
    PageTimes times = m_times;
    // WhenSent's callback writes this value without taking the mutex, so it is loaded separately
    // from m_times.
    times.writtenMs = m_written->load();
    return times;
}

std::string CTab::DescribeState() const
{
    std::lock_guard lock(m_stateMutex);
    std::string text = "tab " + std::to_string(m_number) + ": " + std::to_string(m_navigating) + " navigating, " +
                       std::to_string(m_requested) + " requested; completed:";
    for (const auto& url : m_completed) text += " " + url;
    return text;
}

std::vector<std::string> CTab::CompletedDocuments() const
{
    std::lock_guard lock(m_stateMutex);
    return m_completed;
}

// `count` is the number of documents completed beforehand: with 2, the wait ends once a third is
// in and nothing is requested or navigating. `accept` sees only the newest address and runs under
// m_stateMutex, so it must not call methods that lock it.
bool CTab::WaitForDocument(size_t count, const std::function<bool(const std::string&)>& accept,
                           std::chrono::milliseconds timeout)
{
    std::unique_lock lock(m_stateMutex);
    bool done = m_stateChanged.wait_for(lock, timeout, [&] {
        return m_completed.size() > count && m_navigating == 0 && m_requested == 0 &&
               (!accept || accept(m_completed.back()));
    });
    // Released before Sync, because work on the tab's thread may need the mutex to finish.
    lock.unlock();
    if (done) Sync();
    return done;
}

void CTab::Sync()
{
    // The empty job cannot start until the thread has finished its present piece of work, such as
    // the rest of OnFrameLoaded.
    m_thread->Invoke([] {});
}

bool CTab::Click(const std::string& selector)
{
    try {
        // The selector travels as an argument and not as part of the script text, so its quotes
        // need no escaping. The click's handlers run later, through OnClick.
        Json found = m_page->CallFunction(
            "function(selector) { const e = document.querySelector(selector); if (!e) return false;"
            " e.scrollIntoView({block: 'center'}); e.click(); return true; }",
            Json::array({selector}));
        return found.is_boolean() && found.get<bool>();
    } catch (const CCdpError&) {
        return false;
    }
}

std::wstring CTab::PaneText()
{
    return m_thread->Invoke([this] {
        std::wstring text;
        if (!m_statusBar) return text;
        for (HWND child : platform::GetChildWindows(m_statusBar)) {
            if (platform::GetDlgCtrlID(child) != 333) continue;
            // Forces a paint now, so the record read below holds the current text; the pieces are
            // joined in drawing order.
            platform::InvalidateRect(child, nullptr, false);
            platform::UpdateWindow(child);
            for (const auto& call : platform::GetPaintRecord(child))
                if (call.kind == platform::DrawCall::Text) text += call.text;
        }
        return text;
    });
}

std::wstring CTab::BandText()
{
    return m_thread->Invoke([this] {
        std::wstring text;
        if (!m_bandHost || m_bandHeight == 0) return text;
        // Walks the window tree with a stack, so nested windows are reached at any depth. Only the
        // first window with the wanted id is read.
        std::vector<HWND> pending = platform::GetChildWindows(m_bandHost);
        while (!pending.empty()) {
            HWND window = pending.back();
            pending.pop_back();
            if (platform::GetDlgCtrlID(window) == 202) {
                text = platform::GetWindowText(window);
                if (!text.empty()) return text;
                // A link control that draws its label without keeping it as its text.
                platform::InvalidateRect(window, nullptr, false);
                platform::UpdateWindow(window);
                for (const auto& call : platform::GetPaintRecord(window))
                    if (call.kind == platform::DrawCall::Text) return call.text;
                return text;
            }
            for (HWND child : platform::GetChildWindows(window)) pending.push_back(child);
        }
        return text;
    });
}

void CTab::Close()
{
    // A second call, such as the destructor's after an explicit Close, ends here.
    if (m_closed || !m_thread) return;
    m_thread->Invoke([this] {
        // Set first, so that work still waiting in the queue finds the tab closed.
        m_closed = true;
        for (auto& [clsid, band] : m_bands) {
            // Bands go before their site, and bands and helpers before the browser, because each
            // may still call the next one while it lets go.
            band->CloseDW(0);
            CComPtr<IObjectWithSite> withSite;
            band.QueryInterface(&withSite);
            if (withSite) withSite->SetSite(nullptr);
        }
        m_bands.clear();
        // Detached before it is released, as a band may still hold a reference to it.
        if (m_bandSite) m_bandSite->Detach();
        m_bandSite = nullptr;
        for (auto& helper : m_helpers) helper->SetSite(nullptr);
        m_onMarkupCopy = nullptr;
        m_helpers.clear();
        m_clickElements.clear();
        for (auto& weak : m_documents)
            if (auto context = weak.lock()) {
                // A document still held elsewhere loses its way to the page and the tab here,
                // before both are gone.
                context->page = nullptr;
                context->registerClickElement = nullptr;
            }
        m_documents.clear();
        for (auto& [id, frame] : m_frames) frame->Detach();
        m_frames.clear();
        if (m_browser) m_browser->Detach();
        m_browser = nullptr;
        platform::DestroyWindow(m_frameTab);
        // The children went with the frame tab, so their handles are cleared too; PaneText and
        // BandText test them for null.
        m_frameTab = m_tabWindow = m_bandHost = m_pageView = m_statusBar = nullptr;
    });
    // The page closes only after the job above has released what pointed to it, and before the
    // thread that its callbacks post to is stopped.
    m_page->Close();
    m_thread->Stop();
    std::lock_guard lock(m_stateMutex);
    m_stateChanged.notify_all();
}

}  // namespace host
