#include "host/BrowserWindow.h"

#include "host/AddonLoader.h"
#include "host/ButtonFace.h"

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

HFONT FrameFont()
{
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
    // an http:// address.
    launch.extraArgs = {"--disable-auto-reload", "--disable-site-isolation-trials",
                        "--disable-features=IsolateOrigins,site-per-process,HttpsUpgrades", "--lang=en-US"};
    m_connection = platform::cdp::CCdpConnection::Launch(launch);
    try {
        for (const auto& target : m_connection->Call("Target.getTargets").value("targetInfos", platform::cdp::Json::array()))
            if (target.value("type", std::string()) == "page") m_initialTargets.push_back(target.value("targetId", std::string()));
    } catch (const platform::cdp::CCdpError&) {
    }
    m_thread = std::make_unique<CUiThread>();
    m_thread->Invoke([this] {
        static std::once_flag once;
        std::call_once(once, [] {
            platform::WNDCLASS wc;
            wc.lpszClassName = kFrameClass;
            wc.lpfnWndProc = &FrameProc;
            platform::RegisterClass(wc);
        });
        using namespace platform;
        m_frame = CreateWindowEx(0, kFrameClass, L"Vantro browser", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, m_options.width,
                                 m_options.height, nullptr, 0, nullptr, nullptr);
        m_address = CreateWindowEx(0, WC_STATIC, L"about:blank", WS_CHILD | WS_VISIBLE | SS_NOPREFIX, 8, 6,
                                   m_options.width - 16, kAddressHeight - 10, m_frame, 0, nullptr, nullptr);
        SendMessage(m_address, WM_SETFONT, reinterpret_cast<WPARAM>(FrameFont()), 0);
    });
}

CBrowserWindow::~CBrowserWindow() { Close(); }

std::string UserProfileFolder(bool protectedMode)
{
    std::wstring data = protectedMode ? platform::LocalDataLowFolder() : platform::LocalDataFolder();
    if (data.empty()) return std::string();
    return platform::WideToNarrow(data) + "/vantro-browser/profile";
}

BrowserOptions BrowserOptionsFromEnvironment(bool protectedMode)
{
    BrowserOptions options;
    options.protectedMode = protectedMode;
    if (const char* chromium = std::getenv("VANTRO_CHROMIUM"); chromium && *chromium) options.chromium = chromium;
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
    RECT area;
    area.left = 0;
    area.top = kAddressHeight;
    area.right = m_options.width;
    area.bottom = m_options.height;
    return area;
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
    tab = std::make_unique<CTab>(*this, number);
    CTab* opened = tab.get();
    std::vector<CTab*> others;
    std::vector<std::string> initial;
    {
        std::lock_guard lock(m_tabsMutex);
        initial = std::exchange(m_initialTargets, {});
        for (auto& t : m_tabs) others.push_back(t.get());
        m_tabs.push_back(std::move(tab));
        m_active = opened;
    }
    for (CTab* other : others) other->SetVisible(false);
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
        if (it == m_tabs.end()) return;
        closing = std::move(*it);
        m_tabs.erase(it);
        if (m_active == tab) m_active = m_tabs.empty() ? nullptr : m_tabs.back().get();
        if (m_active) m_active->SetVisible(true);
    }
    closing->Close();
}

void CBrowserWindow::Close()
{
    std::vector<std::unique_ptr<CTab>> tabs;
    {
        std::lock_guard lock(m_tabsMutex);
        if (m_closed) return;
        m_closed = true;
        tabs = std::move(m_tabs);
        m_active = nullptr;
    }
    for (auto& tab : tabs) tab->Close();
    tabs.clear();
    if (m_thread) {
        m_thread->Invoke([this] {
            platform::DestroyWindow(m_frame);
            m_frame = m_address = nullptr;
        });
        m_thread->Stop();
    }
    // Background work of the add-on modules (catalogue downloads, the version check) ends
    // before the window does: the process may end right afterwards, and its exit must not run
    // under threads that are still in module code.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!ModulesInUse().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

void CBrowserWindow::SetAddress(const std::wstring& text)
{
    m_thread->Post([this, text] {
        if (m_address) platform::SetWindowText(m_address, text.c_str());
    });
}

bool CBrowserWindow::Screenshot(const std::string& path)
{
    CTab* tab = ActiveTab();
    if (!tab || !tab->CapturePage()) return false;
    return m_thread->Invoke([this, &path] { return platform::WriteWindowTreePng(m_frame, path); });
}

}  // namespace host
