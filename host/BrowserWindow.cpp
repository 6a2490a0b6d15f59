/*
 * Builds one browser window: it launches Chromium, creates the frame, address line and tab strip
 * on a UI thread of their own, and keeps the tabs with the active one. Opening, closing and
 * activating a tab change that state under m_tabsMutex and then call ShowActivePage, which posts
 * the redraw of the chrome to the frame's thread. Tabs report back through SetAddress and
 * SetTitle, which feed the same redraw. Close takes everything down in a fixed order: tabs, frame
 * window and its thread, add-on modules, then the Chromium connection.
 */
#include "host/BrowserWindow.h"

#include "host/AddonLoader.h"
#include "host/AddressEdit.h"
#include "host/ButtonFace.h"
#include "host/TabStrip.h"

#include "platform/ieframe/ProtectedMode.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "platform/text/Text.h"
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <utility>
#include <iostream>

namespace host {
namespace {

const wchar_t kFrameClass[] = L"IEFrame";
constexpr int kAddressHeight = 28;
constexpr int kTabStripHeight = 26;

HFONT FrameFont()
{
    // Created at the first call and kept until the process ends, so the handle handed out for
    // WM_GETFONT stays valid. In GDI terms a negative height asks for a character height of 12,
    // not a cell height.
    static HFONT font = platform::CreateFont(-12, platform::FW_NORMAL, false, false, L"Segoe UI");
    return font;
}

LRESULT FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case platform::WM_GETFONT:
        return reinterpret_cast<LRESULT>(FrameFont());
    case platform::WM_PAINT:
        return PaintButtonFace(hwnd);
    default:
        return platform::DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

CBrowserWindow::CBrowserWindow(BrowserOptions options) : m_options(options)
{
    // In protected mode the add-ons see the protected-mode functions, the writable key and
    // the low-integrity data folder.
    if (m_options.protectedMode) platform::ProvideProtectedModeFunctions();
    platform::cdp::LaunchOptions launch;
    launch.executable = m_options.chromium;
    launch.headless = m_options.headless;
    launch.windowWidth = m_options.width;
    launch.windowHeight = m_options.height;
    launch.profileDir = m_options.profileDir;
    launch.hostRules = m_options.hostRules;
    // Frames stay in their page's process, so one session sees all of them. One navigation
    // fetches one document: no automatic reloads of an error page, no https:// attempt before
    // an http:// address, and no page kept whole for going back to it, which would come back
    // without a request and so without BeforeNavigate2 or DocumentComplete.
    launch.extraArgs = {"--disable-auto-reload", "--disable-site-isolation-trials",
                        "--disable-features=IsolateOrigins,site-per-process,HttpsUpgrades,BackForwardCache",
                        "--lang=en-US"};
    m_connection = platform::cdp::CCdpConnection::Launch(launch);
    // The pages present right after the launch are remembered so that OpenTab can close them once
    // a tab of our own stands. If the query fails the list stays as it is and the window opens all
    // the same.
    try {
        for (const auto& target : m_connection->Call("Target.getTargets").value("targetInfos", platform::cdp::Json::array()))
            if (target.value("type", std::string()) == "page") m_initialTargets.push_back(target.value("targetId", std::string()));
    } catch (const platform::cdp::CCdpError&) {
    }
    m_width = m_options.width;
    m_height = m_options.height;
    m_thread = std::make_unique<CUiThread>();
    // Windows belong to the thread that creates them, so the frame and its children are made
    // inside Invoke and not on the caller's thread.
    m_thread->Invoke([this] {
        // The window class belongs to the process, not to this object; a second browser window
        // must not register it again.
        static std::once_flag once;
        std::call_once(once, [] {
            platform::WNDCLASS wc;
            wc.lpszClassName = kFrameClass;
            wc.lpfnWndProc = &FrameProc;
            platform::RegisterClass(&wc);
        });
        using namespace platform;
        m_frame = CreateWindowEx(0, kFrameClass, L"Vantro browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, m_options.width,
                                 m_options.height, nullptr, 0, nullptr, nullptr);
        // The edit lies inside the address band with a margin: at a width of 1024 it spans 6 to
        // 1018, and vertically 3 to 26 of the band's 28. Resize repeats these numbers and has to
        // change with them.
        m_address = CreateAddressEdit(m_frame, 6, 3, m_options.width - 12, kAddressHeight - 5, [this](const std::wstring& text) {
            std::string url = platform::WideToUtf8(text);
            if (url.empty()) return;
            // An address without a scheme is a web address.
            if (url.find("://") == std::string::npos && url.rfind("about:", 0) != 0) url = "http://" + url;
            if (CTab* tab = ActiveTab()) tab->Navigate(url);
        });
        SendMessage(m_address, WM_SETFONT, reinterpret_cast<WPARAM>(FrameFont()), 0);
        SetWindowText(m_address, L"about:blank");
        TabStripHandlers strip;
        // The items are built as a copy under the lock. TitleLocked is used because Title would
        // lock m_tabsMutex a second time on the same thread.
        strip.items = [this] {
            std::vector<TabStripItem> items;
            std::lock_guard lock(m_tabsMutex);
            for (auto& tab : m_tabs) items.push_back({TitleLocked(tab.get()), tab.get() == m_active});
            return items;
        };
        // The strip's clicks come inside a window message: the tab changes after it.
        auto tabAt = [this](size_t index) -> CTab* {
            std::lock_guard lock(m_tabsMutex);
            return index < m_tabs.size() ? m_tabs[index].get() : nullptr;
        };
        // The tab may be gone by the time the posted call runs. ActivateTab and CloseTab therefore
        // look the pointer up in m_tabs before they use it.
        strip.choose = [this, tabAt](size_t index) {
            if (CTab* tab = tabAt(index)) m_thread->Post([this, tab] { ActivateTab(tab); });
        };
        strip.close = [this, tabAt](size_t index) {
            if (CTab* tab = tabAt(index)) m_thread->Post([this, tab] { CloseTab(tab); });
        };
        m_tabStrip = CreateTabStrip(m_frame, 0, kAddressHeight, m_options.width, kTabStripHeight, std::move(strip));
    });
}

// Close does nothing when it has run before, so an explicit Close followed by destruction is fine.
CBrowserWindow::~CBrowserWindow() { Close(); }

std::string UserProfileFolder(bool protectedMode)
{
    std::wstring data = protectedMode ? platform::LocalDataLowFolder() : platform::LocalDataFolder();
    // Joined with the suffix, an empty folder would give "/vantro-browser/profile", a path from
    // the root. The empty result selects a throw-away profile instead.
    if (data.empty()) return std::string();
    return platform::WideToNarrow(data) + "/vantro-browser/profile";
}

BrowserOptions BrowserOptionsFromEnvironment(bool protectedMode)
{
    BrowserOptions options;
    options.protectedMode = protectedMode;
    // A variable that is set but empty counts as unset and leaves the default program in place.
    if (const char* chromium = std::getenv("VANTRO_CHROMIUM"); chromium && *chromium) options.chromium = chromium;
    // Three cases: unset or empty takes the user's folder, "temp" leaves profileDir empty and so
    // asks for a throw-away profile, and other text is the folder itself.
    const char* profile = std::getenv("VANTRO_BROWSER_PROFILE");
    if (!profile || !*profile)
        options.profileDir = UserProfileFolder(protectedMode);
    else if (std::string(profile) != "temp")
        options.profileDir = profile;
    if (const char* rules = std::getenv("VANTRO_HOST_RULES")) options.hostRules = rules;
    return options;
}

RECT CBrowserWindow::TabArea() const
{
    SIZE size = Size();
    RECT area;
    area.left = 0;
    area.top = kAddressHeight + kTabStripHeight;
    area.right = size.cx;
    // With the top at 28 + 26 = 54, a frame 720 high gives a tab the rows 54 to 720. In a very low
    // frame the bottom is pushed past the frame's edge, so that one row is left beyond the status
    // bar's height.
    area.bottom = std::max<int>(size.cy, area.top + platform::STATUSBAR_HEIGHT + 1);
    return area;
}

SIZE CBrowserWindow::Size() const
{
    std::lock_guard lock(m_sizeMutex);
    return SIZE{m_width, m_height};
}

void CBrowserWindow::Resize(int width, int height)
{
    {
        // The new size is stored before a window moves, so TabArea already answers with it when
        // the tabs lay themselves out. The lock ends before Invoke: work on the frame's thread
        // that asks for Size would otherwise wait for us while we wait for it.
        std::lock_guard lock(m_sizeMutex);
        if (width == m_width && height == m_height) return;
        m_width = width;
        m_height = height;
    }
    m_thread->Invoke([this, width, height] {
        if (!m_frame) return;
        platform::MoveWindow(m_frame, 0, 0, width, height, true);
        // Keeps the width positive in frames no wider than the two margins.
        platform::MoveWindow(m_address, 6, 3, std::max(1, width - 12), kAddressHeight - 5, true);
        platform::MoveWindow(m_tabStrip, 0, kAddressHeight, width, kTabStripHeight, true);
        platform::InvalidateRect(m_frame, nullptr, false);
    });
    // Posted, not waited for: each tab lays itself out on its own thread, and a busy one does not
    // hold up the resize.
    for (CTab* tab : Tabs()) tab->Thread().Post([tab] { tab->Layout(); });
}

void CBrowserWindow::Report(const std::string& text) const
{
    if (m_options.verbose) std::cerr << "vantro-browser: " << text << "\n";
}

CTab* CBrowserWindow::OpenTab(const std::string& url)
{
    std::unique_ptr<CTab> tab;
    {
        std::lock_guard lock(m_tabsMutex);
        if (m_closed) return nullptr;
    }
    int number;
    {
        std::lock_guard lock(m_tabsMutex);
        number = m_nextNumber++;
    }
    // Built without the lock, so the new tab may ask this window for something meanwhile without
    // blocking itself.
    tab = std::make_unique<CTab>(*this, number);
    CTab* opened = tab.get();
    std::vector<CTab*> others;
    std::vector<std::string> initial;
    {
        std::lock_guard lock(m_tabsMutex);
        // The first tab takes the whole list; later tabs find it empty and close nothing.
        initial = std::exchange(m_initialTargets, {});
        for (auto& t : m_tabs) others.push_back(t.get());
        m_tabs.push_back(std::move(tab));
        m_active = opened;
    }
    for (CTab* other : others) other->SetVisible(false);
    ShowActivePage();
    // Done after the new tab exists, so that Chromium is not left without a page in between.
    for (const auto& id : initial) m_connection->Post("Target.closeTarget", {{"targetId", id}});
    opened->Navigate(url);
    return opened;
}

void CBrowserWindow::OpenTabLater(const std::string& url)
{
    m_thread->Post([this, url] { OpenTab(url); });
}

void CBrowserWindow::CloseTab(CTab* tab)
{
    std::unique_ptr<CTab> closing;
    {
        std::lock_guard lock(m_tabsMutex);
        auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [&](auto& t) { return t.get() == tab; });
        // A tab that is no longer listed is ignored, so a second posted close of the same tab ends
        // here.
        if (it == m_tabs.end()) return;
        closing = std::move(*it);
        m_tabs.erase(it);
        // The last tab of the list takes over: of A, B and C, closing an active B shows C. Closing
        // a background tab leaves the active one as it was.
        if (m_active == tab) m_active = m_tabs.empty() ? nullptr : m_tabs.back().get();
        if (m_active) m_active->SetVisible(true);
        // Without this, a later tab allocated at the same address would inherit the old page's
        // address and title.
        m_pages.erase(tab);
    }
    ShowActivePage();
    // Closed after the lock is released and destroyed when the function returns.
    closing->Close();
}

void CBrowserWindow::ActivateTab(CTab* tab)
{
    std::vector<CTab*> others;
    {
        std::lock_guard lock(m_tabsMutex);
        auto it = std::find_if(m_tabs.begin(), m_tabs.end(), [&](auto& t) { return t.get() == tab; });
        if (it == m_tabs.end() || m_active == tab) return;
        m_active = tab;
        for (auto& t : m_tabs)
            if (t.get() != tab) others.push_back(t.get());
    }
    for (CTab* other : others) other->SetVisible(false);
    tab->SetVisible(true);
    ShowActivePage();
}

void CBrowserWindow::ShowActivePage()
{
    std::wstring address = L"about:blank";
    {
        std::lock_guard lock(m_tabsMutex);
        // With no active tab the null key finds no entry, and about:blank is shown.
        auto page = m_pages.find(m_active);
        if (page != m_pages.end() && !page->second.first.empty()) address = page->second.first;
    }
    // The address is captured by value because the post outlives this call. The handles are tested
    // because Close sets them to null on this same thread.
    m_thread->Post([this, address] {
        if (m_address) platform::SendMessage(m_address, WM_SHOWADDRESS, 0, reinterpret_cast<LPARAM>(address.c_str()));
        if (m_tabStrip) platform::InvalidateRect(m_tabStrip, nullptr, false);
    });
}

void CBrowserWindow::Close(const std::function<void()>& modulesDone)
{
    std::vector<std::unique_ptr<CTab>> tabs;
    {
        std::lock_guard lock(m_tabsMutex);
        if (m_closed) return;
        m_closed = true;
        // Moved out first, so that reports from tabs that are closing find no listed tab and are
        // dropped.
        tabs = std::move(m_tabs);
        m_active = nullptr;
    }
    for (auto& tab : tabs) tab->Close();
    tabs.clear();
    if (m_thread) {
        m_thread->Invoke([this] {
            platform::DestroyWindow(m_frame);
            m_frame = m_address = m_tabStrip = nullptr;
        });
        m_thread->Stop();
    }
    // Background work of the add-on modules (catalogue downloads, the version check) ends
    // before the window does: the process may end right afterwards, and its exit must not run
    // under threads that are still in module code.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A module that does not finish delays the end by at most 30 seconds; modulesDone then runs
    // all the same.
    while (!ModulesInUse().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (modulesDone) modulesDone();
    if (m_connection) m_connection->Close();
    if (m_options.protectedMode) platform::WithdrawProtectedModeFunctions();
}

std::vector<CTab*> CBrowserWindow::Tabs() const
{
    std::lock_guard lock(m_tabsMutex);
    std::vector<CTab*> tabs;
    for (auto& t : m_tabs) tabs.push_back(t.get());
    return tabs;
}

CTab* CBrowserWindow::ActiveTab() const
{
    std::lock_guard lock(m_tabsMutex);
    return m_active;
}

void CBrowserWindow::SetAddress(CTab* tab, const std::wstring& text)
{
    {
        std::lock_guard lock(m_tabsMutex);
        // A late report from a closed tab must not create again the entry that CloseTab erased.
        if (std::none_of(m_tabs.begin(), m_tabs.end(), [&](auto& t) { return t.get() == tab; })) return;
        auto& page = m_pages[tab];
        page.first = text;
        // The old title belonged to the old page. Until the new page names itself, the tab strip
        // shows its address.
        page.second.clear();
        if (tab != m_active) return;
    }
    ShowActivePage();
}

void CBrowserWindow::SetTitle(CTab* tab, const std::wstring& title)
{
    {
        std::lock_guard lock(m_tabsMutex);
        if (std::none_of(m_tabs.begin(), m_tabs.end(), [&](auto& t) { return t.get() == tab; })) return;
        auto& page = m_pages[tab];
        if (page.second == title) return;
        page.second = title;
    }
    m_thread->Post([this] {
        if (m_tabStrip) platform::InvalidateRect(m_tabStrip, nullptr, false);
    });
}

std::wstring CBrowserWindow::Title(CTab* tab) const
{
    std::lock_guard lock(m_tabsMutex);
    return TitleLocked(tab);
}

std::wstring CBrowserWindow::TitleLocked(CTab* tab) const
{
    auto page = m_pages.find(tab);
    if (page == m_pages.end()) return {};
    return page->second.second.empty() ? page->second.first : page->second.second;
}

bool CBrowserWindow::Screenshot(const std::string& path)
{
    CTab* tab = ActiveTab();
    if (!tab || !tab->CapturePage()) return false;
    // The reference to path is good for the whole call because Invoke returns only with the
    // result.
    return m_thread->Invoke([this, &path] { return platform::WriteWindowTreePng(m_frame, path); });
}

}  // namespace host
