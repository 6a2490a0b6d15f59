// The tab around one Chromium page for the display's browser tests: the host's own browser
// object and documents on that page, with the explorer-bar requests recorded.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "host/WebBrowser.h"
#include "platform/com/ObjectRoot.h"

namespace displaytest {

// Plays the tab for code that needs one, with a single page behind every frame. Opening tabs,
// navigating, closing and markup read-ahead do nothing, so a callback given to
// WhenBodyMarkupReadAhead is not called.
class TestTab : public host::ITabHost {
public:
    explicit TestTab(host::CChromiumPage& page) : m_page(page)
    {
        browser = platform::com::MakeComObject<host::CWebBrowser, IWebBrowser2>(static_cast<host::ITabHost*>(this),
                                                                               std::string());
    }
    // The browser holds a pointer to this tab and may live on through references held elsewhere,
    // so it is detached before the tab goes.
    ~TestTab() override
    {
        if (browser)
            static_cast<host::CWebBrowser*>(browser.Get())->Detach();
    }

    host::CChromiumPage& Page() override { return m_page; }
    HWND FrameWindow() override { return nullptr; }
    // Builds a new context per call: two requests for one frame share the page but not the
    // context. Vantro.dll is the one module name accepted.
    host::DocumentContextPtr DocumentFor(const std::string& frameId) override
    {
        auto context = std::make_shared<host::DocumentContext>();
        context->page = &m_page;
        context->frameId = frameId;
        context->isModule = [](const std::string& module) { return module == "Vantro.dll"; };
        return context;
    }
    void OpenInNewTab(const std::string&) override {}
    void NavigateFrame(const std::string&, const std::string&) override {}
    HRESULT ShowBand(const CLSID& clsid, bool show) override
    {
        // The lock covers appending; read bands once the calls that add to it have finished.
        std::lock_guard lock(m_mutex);
        bands.emplace_back(clsid, show);
        return S_OK;
    }
    void RequestClose() override {}
    void WhenBodyMarkupReadAhead(std::function<void(std::shared_ptr<const std::string>)>) override {}

    CComPtr<IWebBrowser2> browser;
    std::vector<std::pair<CLSID, bool>> bands;

private:
    host::CChromiumPage& m_page;
    std::mutex m_mutex;
};

} // namespace displaytest
