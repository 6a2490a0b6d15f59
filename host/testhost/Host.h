// The browser window the test host plays: the window tree of Internet Explorer 8 (IEFrame >
// Frame Tab > TabWindowClass, which holds the page view, the explorer bar's host and the
// status bar), the browser object, the helpers of the Browser Helper Objects key attached to
// it, the current page and the explorer bars that ShowBrowserBar opens. Everything runs on
// the thread that made it, which pumps its messages.
#pragma once

#include "host/testhost/Browser.h"
#include "host/testhost/HtmlDocument.h"

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace testhost {

// Where the host writes what happened: one line each.
using OutputLine = std::function<void(const std::wstring&)>;

class CHost final : public IBrowserHost {
public:
    explicit CHost(OutputLine output);
    ~CHost() override;
    CHost(const CHost&) = delete;
    CHost& operator=(const CHost&) = delete;

    // The window tree, hidden. False when a window cannot be made.
    bool CreateWindows(int width, int height);
    // Creates every helper of the key (machine, then user) and hands it the browser. Answers
    // how many were attached.
    int AttachHelpers();
    // Shows the frame and lays it out (which sends the status bar its parts).
    void Show();

    // A top-level navigation, then every navigation it led to.
    void Navigate(const std::wstring& url);
    // A user's click on the element with the id; false when there is none.
    bool ClickId(const std::wstring& id);
    // A user's click on the first link whose address contains the text.
    bool ClickLink(const std::wstring& text);
    // A user's left click on the status bar over its first child window (an add-on's pane);
    // false when the status bar has no child.
    bool ClickStatusPane();
    // Keeps the window going until the file exists (an add-on's download, say); false when it
    // has not come after two minutes.
    bool WaitForFile(const std::wstring& path);
    // Prints the markup of the element with the id as it stands; false when there is none.
    bool PrintElement(const std::wstring& id);
    bool QuitRequested() const { return m_quit; }

    // What a test checks, printed: the page, the status bar's parts, the window tree.
    void Report();
    std::wstring Markup() const;
    HWND Frame() const { return m_frame; }

    // Ends it all as Internet Explorer does: bars closed, OnQuit, helpers detached and
    // released, windows destroyed, then the modules that allow it unloaded. Answers whether
    // every module that was loaded for a helper or a bar went.
    bool Close();

    // IBrowserHost
    void RequestNavigate(const std::wstring& url, LONG flags) override;
    HWND FrameWindow() const override { return m_frame; }
    IDispatch* CurrentDocument() const override;
    std::wstring CurrentUrl() const override;
    std::wstring CurrentTitle() const override;
    HRESULT ShowBar(const CLSID& clsid, bool show) override;
    std::wstring StatusText() const override;
    void SetStatusText(const std::wstring& text) override;
    void Quit() override;

private:
    struct Helper {
        CLSID clsid;
        std::wstring module;
        ComPtr<IObjectWithSite> object;
    };
    struct Bar {
        CLSID clsid;
        std::wstring module;
        ComPtr<IObjectWithSite> object;
        ComPtr<IDeskBand> band;
        ComPtr<CBandSite> site;
        HWND bandWindow = nullptr;
        int height = 0;
        bool visible = false;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Layout();
    void SetStatusPart(int part, const std::wstring& text);
    void NavigateNow(const std::wstring& url);
    void RunPending();
    void AnnounceFrames();
    void Pump();
    void PageChanged();
    void CloseBar(Bar& bar);
    void ReportWindow(HWND window, int depth);
    std::wstring ModuleOf(const CLSID& clsid) const;

    OutputLine m_output;
    ComPtr<CWebBrowser> m_browser;
    std::vector<Helper> m_helpers;
    std::vector<Bar> m_bars;
    std::vector<std::wstring> m_modules;  // loaded for a helper or a bar
    std::deque<std::wstring> m_pending;
    PagePtr m_page;
    ComPtr<CHtmlDocument> m_document;
    HWND m_frame = nullptr, m_frameTab = nullptr, m_tab = nullptr, m_view = nullptr, m_server = nullptr,
         m_barHost = nullptr, m_status = nullptr;
    bool m_quit = false;
    bool m_navigating = false;
    bool m_runningPending = false;
};

} // namespace testhost
