#pragma once
// Window trees as the three browser versions build them, a helper attached to a fake browser
// of the tree's frame window, and the log captured.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "addon/core/DiagnosticLog.h"
#include "addon/core/StatusPane.h"
#include "addon/core/VantroHelper.h"
#include "platform/browser/fake/FakeBrowser.h"
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

namespace vantro::test {

enum class BrowserVersion { IE6, IE7, IE8 };

struct BrowserTree {
    HWND frame = nullptr;
    HWND statusBar = nullptr;  // the one the pane belongs in
    std::vector<HWND> decoys;  // status bars that are not it
};

inline HWND Child(HWND parent, const wchar_t* cls)
{
    return platform::CreateWindowEx(0, cls, L"", platform::WS_CHILD | platform::WS_VISIBLE, 0, 0, 800, 500, parent, 0,
                                    nullptr, nullptr);
}

inline void RegisterBrowserClasses()
{
    for (const wchar_t* name : {L"IEFrame", L"Frame Tab", L"TabWindowClass", L"Shell DocObject View", L"ReBarWindow32"}) {
        platform::WNDCLASS wc;
        wc.lpszClassName = name;
        wc.lpfnWndProc = platform::DefWindowProc;
        platform::RegisterClass(&wc);
    }
}

// Every tree has status bars that must not be chosen: in other tabs, directly below the frame
// where a tab exists, a second one after the right one, and one nested one level too deep.
inline BrowserTree MakeTree(BrowserVersion version)
{
    using platform::STATUSCLASSNAME;
    RegisterBrowserClasses();
    BrowserTree t;
    t.frame = platform::CreateWindowEx(0, L"IEFrame", L"Browser", platform::WS_VISIBLE, 0, 0, 800, 600, nullptr, 0,
                                       nullptr, nullptr);
    HWND rebar = Child(t.frame, L"ReBarWindow32");
    t.decoys.push_back(Child(rebar, STATUSCLASSNAME));  // not a direct child
    HWND host = t.frame;
    if (version == BrowserVersion::IE8) {
        HWND otherFrameTab = Child(t.frame, L"Frame Tab");
        t.decoys.push_back(Child(Child(otherFrameTab, L"TabWindowClass"), STATUSCLASSNAME));
        t.decoys.push_back(Child(t.frame, STATUSCLASSNAME));
        host = Child(t.frame, L"Frame Tab");
    }
    if (version != BrowserVersion::IE6) {
        t.decoys.push_back(Child(Child(host, L"TabWindowClass"), STATUSCLASSNAME));
        if (version == BrowserVersion::IE7) t.decoys.push_back(Child(host, STATUSCLASSNAME));
        host = Child(host, L"TabWindowClass");
    }
    Child(host, L"Shell DocObject View");
    t.statusBar = Child(host, STATUSCLASSNAME);
    t.decoys.push_back(Child(host, STATUSCLASSNAME));
    return t;
}

// One helper object, made as the class factory makes it; released when the holder goes.
class CHelperHolder {
public:
    CHelperHolder() { Renew(); }
    // Releases the helper held and makes a new one.
    void Renew()
    {
        reset();
        IVantroHelper* raw = nullptr;
        CVantroHelper::CreateInstance(nullptr, IVantroHelper::iid, reinterpret_cast<void**>(&raw));
        m_helper = static_cast<CVantroHelper*>(raw);
    }
    ~CHelperHolder() { reset(); }
    CHelperHolder(const CHelperHolder&) = delete;
    CHelperHolder& operator=(const CHelperHolder&) = delete;
    void reset()
    {
        if (m_helper) m_helper->Release();
        m_helper = nullptr;
    }
    CVantroHelper* get() const { return m_helper; }
    CVantroHelper* operator->() const { return m_helper; }
    CVantroHelper& operator*() const { return *m_helper; }

private:
    CVantroHelper* m_helper = nullptr;
};

// Gives the helper a browser whose window is `frame` (without attaching it to the browser).
inline CComPtr<platform::browser::fake::CFakeBrowser> UseBrowserWindow(CVantroHelper& helper, HWND frame)
{
    auto browser = platform::browser::fake::CFakeBrowser::Create(frame);
    helper.m_spWebBrowser = static_cast<IWebBrowser2*>(browser.Get());
    return browser;
}

// Collects what the developer log writes.
class CLogCapture {
public:
    CLogCapture()
    {
        m_file = std::filesystem::temp_directory_path() / ("vantro-pane-log-" + std::to_string(::getpid()) + ".txt");
        DiagnosticLog::Instance().SetPath(m_file.wstring());
        DiagnosticLog::Instance().SetLevel(DiagnosticLog::kLevelEntries);
        DiagnosticLog::Instance().SetDebugOutput([this](const std::wstring& line) { m_lines.push_back(line); });
    }
    ~CLogCapture()
    {
        DiagnosticLog::Instance().SetDebugOutput({});
        DiagnosticLog::Instance().SetLevel(DiagnosticLog::kLevelOff);
        DiagnosticLog::Instance().SetPath(L"");
        std::error_code ec;
        std::filesystem::remove(m_file, ec);
    }
    bool Contains(const std::wstring& text) const
    {
        for (const auto& l : m_lines)
            if (l.find(text) != std::wstring::npos) return true;
        return false;
    }
    const std::vector<std::wstring>& Lines() const { return m_lines; }

private:
    std::filesystem::path m_file;
    std::vector<std::wstring> m_lines;
};

}  // namespace vantro::test
