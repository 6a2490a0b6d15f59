// A browser window: the frame window ("IEFrame") on the window stand-in with its address line,
// its tab strip and its tabs, all on one Chromium. The frame window has a thread of its own;
// every tab has its own as well. All tabs of a window answer the same frame window from
// get_HWND.
#pragma once

#include "host/Tab.h"
#include "host/UiThread.h"
#include "platform/cdp/CdpConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace host {

struct BrowserOptions {
    bool headless = true;  // Chromium without a window of its own
    bool protectedMode = false;
    int width = 1024;
    int height = 720;
    bool verbose = false;  // problems of loading helpers and bands go to stderr
    std::string chromium = platform::cdp::LaunchOptions().executable;
    // The profile folder (cookies, history) that outlasts the browser; empty: a throw-away one.
    std::string profileDir;
    // Chromium's host resolver rules ("MAP *.test 127.0.0.1, MAP * ~NOTFOUND"); empty: names
    // resolve as the system resolves them.
    std::string hostRules;
};

// The browser's own profile folder in the user's data folder, one per protected-mode level:
// <data>/vantro-browser/profile, in protected mode below the low-integrity data folder.
// Empty when no home is known.
std::string UserProfileFolder(bool protectedMode);

// Options as the environment sets them: VANTRO_CHROMIUM (the program), VANTRO_BROWSER_PROFILE
// (a folder, or "temp" for a throw-away one; the user's profile folder when unset) and
// VANTRO_HOST_RULES (resolver rules for a world of test hosts).
BrowserOptions BrowserOptionsFromEnvironment(bool protectedMode);

class CBrowserWindow {
public:
    // Starts Chromium and opens the frame window (no tab yet).
    explicit CBrowserWindow(BrowserOptions options);
    ~CBrowserWindow();
    CBrowserWindow(const CBrowserWindow&) = delete;
    CBrowserWindow& operator=(const CBrowserWindow&) = delete;

    // Opens a new tab (made the active one) that navigates to url ("" for none). From any thread.
    CTab* OpenTab(const std::string& url);
    // Opens a tab later, from the frame's thread (for tabs that a tab's helper asks for).
    void OpenTabLater(const std::string& url);
    void CloseTab(CTab* tab);
    // Makes a tab the active (visible) one.
    void ActivateTab(CTab* tab);
    // Closes every tab (helpers detached) and then Chromium. modulesDone runs in between, once
    // the add-on modules have no work left (what waits for the window to go may go on then).
    void Close(const std::function<void()>& modulesDone = {});

    std::vector<CTab*> Tabs() const;
    CTab* ActiveTab() const;
    HWND Frame() const { return m_frame; }
    const BrowserOptions& Options() const { return m_options; }
    std::shared_ptr<platform::cdp::CCdpConnection> Connection() { return m_connection; }
    CUiThread& Thread() { return *m_thread; }

    // Writes the whole window (address line, explorer bar, page, status bar) of the active
    // tab as one PNG. False when there is no tab or the file cannot be written.
    bool Screenshot(const std::string& path);
    // The area of a tab inside the frame window.
    RECT TabArea() const;
    // The size of the frame window; a new size lays out the chrome and every tab again.
    SIZE Size() const;
    void Resize(int width, int height);
    // A tab's page address and title changed; the active tab's are shown. From any thread.
    void SetAddress(CTab* tab, const std::wstring& text);
    void SetTitle(CTab* tab, const std::wstring& title);
    // The page's title, or its address while it has none.
    std::wstring Title(CTab* tab) const;
    HWND AddressLine() const { return m_address; }

    // Problems worth telling a developer, with --verbose.
    void Report(const std::string& text) const;

private:
    // Shows the active tab's address in the address line and repaints the tab strip.
    void ShowActivePage();
    std::wstring TitleLocked(CTab* tab) const;  // with m_tabsMutex held

    BrowserOptions m_options;
    std::shared_ptr<platform::cdp::CCdpConnection> m_connection;
    std::unique_ptr<CUiThread> m_thread;
    HWND m_frame = nullptr;
    HWND m_address = nullptr;
    HWND m_tabStrip = nullptr;
    mutable std::mutex m_sizeMutex;
    int m_width = 0;
    int m_height = 0;
    // Per tab: the address and the title of its page.
    std::map<CTab*, std::pair<std::wstring, std::wstring>> m_pages;
    mutable std::mutex m_tabsMutex;
    std::vector<std::unique_ptr<CTab>> m_tabs;
    CTab* m_active = nullptr;
    int m_nextNumber = 1;
    bool m_closed = false;
    // The page Chromium opens by itself at its start, closed once the first tab stands.
    std::vector<std::string> m_initialTargets;
};

}  // namespace host
