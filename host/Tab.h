// One tab of a browser window: its own user-interface thread, its Chromium page, its browser
// object (and one for each frame of the page), its windows ("Frame Tab" > "TabWindowClass" >
// explorer-bar host, page view and status bar) and the browser helpers loaded into it.
//
// Every navigation of the page or of a frame is announced with BeforeNavigate2 before its
// document is fetched, and every finished document with DocumentComplete (frames first, then
// the page), on the tab's thread, through the tab browser's connection point.
#pragma once

#include "host/ChromiumPage.h"
#include "host/PngImage.h"
#include "host/UiThread.h"
#include "host/WebBrowser.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace host {

class CBrowserWindow;
class CBandSite;

class CTab final : public ITabHost {
public:
    // Opens the tab's page and windows and loads the helpers; call Navigate next.
    CTab(CBrowserWindow& window, int number);
    ~CTab() override;
    CTab(const CTab&) = delete;
    CTab& operator=(const CTab&) = delete;

    void Navigate(const std::string& url);
    // Detaches the helpers (SetSite(null)), closes the explorer bar, the page and the windows.
    void Close();

    // ITabHost (on the tab's thread)
    CChromiumPage& Page() override { return *m_page; }
    HWND FrameWindow() override;
    DocumentContextPtr DocumentFor(const std::string& frameId) override;
    void OpenInNewTab(const std::string& url) override;
    void NavigateFrame(const std::string& url, const std::string& frameId) override { StartNavigation(url, frameId); }
    HRESULT ShowBand(const CLSID& clsid, bool show) override;
    void RequestClose() override;
    void WhenBodyMarkupReadAhead(std::function<void(std::shared_ptr<const std::string>)> onCopy) override
    {
        m_onMarkupCopy = std::move(onCopy);
    }

    CUiThread& Thread() { return *m_thread; }
    CWebBrowser* Browser() { return m_browser.Get(); }
    int Number() const { return m_number; }
    HWND TabWindow() const { return m_tabWindow; }
    HWND StatusBar() const { return m_statusBar; }
    HWND PageView() const { return m_pageView; }
    HWND BandHost() const { return m_bandHost; }
    bool BandVisible() const { return m_bandHeight > 0; }
    size_t HelperCount() const { return m_helpers.size(); }

    // Shows or hides the tab's windows (the active tab of the window is the visible one).
    void SetVisible(bool visible);
    // Lays the windows out in the tab's area and tells the status bar its parts.
    void Layout();
    // Takes a picture of the page into the page view, so that painting the window shows it:
    // once the page's pictures are in and the page has stopped changing (a few seconds at most).
    bool CapturePage();

    // What tests and the demo watch: the top-level documents completed so far (after every
    // handler of DocumentComplete returned), oldest first.
    std::vector<std::string> CompletedDocuments() const;
    // Waits until more than `count` documents completed and the last one satisfies `accept`
    // (any, when empty) and no top-level navigation is under way.
    bool WaitForDocument(size_t count, const std::function<bool(const std::string&)>& accept,
                         std::chrono::milliseconds timeout);
    // Times of the last top-level document, in milliseconds: from its BeforeNavigate2 to its
    // DocumentComplete, how long the DocumentComplete handlers took (the page check and the
    // overlay run inside them), and from DocumentComplete until the page had carried out what
    // the handlers wrote (known once the next call to the page has returned).
    struct PageTimes {
        double loadMs = 0;
        double handlersMs = 0;
        double writtenMs = 0;
    };
    PageTimes LastPageTimes() const;

    // When the last top-level document is the browser's error page: the address that could
    // not be loaded and the network's reason ("net::ERR_NAME_NOT_RESOLVED"; empty when the
    // navigation was not one the tab started).
    struct LoadFailure {
        std::string url;
        std::string reason;
    };
    std::optional<LoadFailure> LastFailure() const;

    // The documents completed, and the navigations under way, in words (for diagnostics).
    std::string DescribeState() const;

    // Waits until the tab's thread has carried out everything posted so far.
    void Sync();
    // Clicks the first element matching a CSS selector as a user would (listeners first,
    // then the default action); false when no element matches.
    bool Click(const std::string& selector);

    // What the status-bar pane of a helper shows (the texts it painted last), and the label
    // of the explorer bar's link; empty when there is none.
    std::wstring PaneText();
    std::wstring BandText();

    // The page view's picture, painted by its window procedure.
    ArgbImage& PageImage() { return m_pageImage; }

private:
    void CreateWindows();
    void LoadHelpers();
    void OnDocumentRequest(const DocumentRequest& request);
    // Counts a navigation as under way and fires BeforeNavigate2; false when a handler
    // cancelled it (then it is not under way any more).
    bool AnnounceNavigation(const std::string& url, const std::string& frameId, bool mainFrame);
    void OnFrameLoaded(const std::string& frameId, const std::string& url, bool mainFrame);
    void OnFrameDetached(const std::string& frameId);
    void OnClick(const std::string& payload);
    CWebBrowser* FrameBrowser(const std::string& frameId);
    // Navigates a frame ("" for the page), counting the navigation as under way until its
    // document request arrives or the page says none will.
    void StartNavigation(const std::string& url, const std::string& frameId);
    // A navigation to an address that is never fetched (about:blank): announced here, since
    // no document request will announce it.
    void StartLocalNavigation(const std::string& url, const std::string& frameId);
    void SetStatusText(const std::wstring& text);
    // Asks the page for its title and hands it to the window (when the answer comes).
    void ReadTitle();

    CBrowserWindow& m_window;
    int m_number;
    std::unique_ptr<CUiThread> m_thread;
    std::unique_ptr<CChromiumPage> m_page;
    CComPtr<CWebBrowser> m_browser;
    std::map<std::string, CComPtr<CWebBrowser>> m_frames;
    std::vector<CComPtr<IObjectWithSite>> m_helpers;
    // A helper's wish for the body's markup read ahead (tab thread only).
    std::function<void(std::shared_ptr<const std::string>)> m_onMarkupCopy;

    // Elements whose clicks are listened to, by token (for the current document).
    std::map<int, CComPtr<CHtmlElement>> m_clickElements;
    // Every document handed out, so that objects kept beyond the tab's end find it closed.
    std::vector<std::weak_ptr<DocumentContext>> m_documents;
    int m_nextToken = 1;

    // The explorer bar.
    CComPtr<CBandSite> m_bandSite;
    std::map<std::wstring, CComPtr<IDeskBand>> m_bands;  // by braced CLSID
    int m_bandHeight = 0;

    HWND m_frameTab = nullptr;
    HWND m_tabWindow = nullptr;
    HWND m_bandHost = nullptr;
    HWND m_pageView = nullptr;
    HWND m_statusBar = nullptr;
    ArgbImage m_pageImage;

    mutable std::mutex m_stateMutex;
    std::condition_variable m_stateChanged;
    std::vector<std::string> m_completed;
    int m_navigating = 0;  // top-level navigations announced and not yet complete
    int m_requested = 0;   // navigations asked of the page and not yet announced
    bool m_anyNavigation = false;  // the tab was asked to show something
    std::map<std::string, std::string> m_navigationErrors;  // address -> reason, of navigations that failed
    std::string m_lastNavigationError;
    std::string m_failedUrl;  // what the last top-level document, an error page, stands for
    std::chrono::steady_clock::time_point m_loadStarted;
    PageTimes m_times;
    // Set when the page has carried out the handlers' writes, which may be after this tab.
    std::shared_ptr<std::atomic<double>> m_written = std::make_shared<std::atomic<double>>(0);
    bool m_closed = false;
};

}  // namespace host
