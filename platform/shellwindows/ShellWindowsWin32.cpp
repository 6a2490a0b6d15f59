/*
 * Lists and quits browser windows through the shell's own COM collection of windows, so nothing is
 * registered or stored here. Both operations walk that collection with ForEachBrowser and
 * recognise a window by its handle written as hexadecimal text. Each call opens COM for its thread
 * first and looks the windows up anew, so no interface pointer outlives a call.
 */
#include "platform/shellwindows/ShellWindows.h"

#include <windows.h>
#include <exdisp.h>
#include <shlguid.h>

#include "platform/com/Com.h"
#include "platform/text/Text.h"

namespace platform::shellwindows {

namespace {

// COM on this thread for as long as it lives.
class CComScope {
public:
    // Success includes S_FALSE, for a thread that had COM already, and that too must be balanced
    // by CoUninitialize. A thread in another apartment mode gives a failure, and then there is
    // nothing to undo.
    CComScope() : m_ok(SUCCEEDED(::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~CComScope()
    {
        if (m_ok)
            ::CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

private:
    bool m_ok;
};

// Calls visit(browser, window) for every browser window of the shell's list until it answers
// true.
template <class Visit> void ForEachBrowser(Visit&& visit)
{
    CComPtr<IShellWindows> windows;
    if (FAILED(::CoCreateInstance(CLSID_ShellWindows, nullptr, CLSCTX_ALL, IID_IShellWindows,
                                  reinterpret_cast<void**>(&windows))) ||
        !windows)
        return;
    long count = 0;
    if (FAILED(windows->get_Count(&count)))
        return;
    for (long i = 0; i < count; ++i) {
        VARIANT index;
        ::VariantInit(&index);
        index.vt = VT_I4;
        index.lVal = i;
        CComPtr<IDispatch> item;
        // The collection can change during the walk, so an index below count may yield no item; it
        // is skipped.
        if (FAILED(windows->Item(index, &item)) || !item)
            continue;
        CComPtr<IWebBrowser2> browser;
        if (FAILED(item->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser))) || !browser)
            continue;
        SHANDLE_PTR window = 0;
        browser->get_HWND(&window);
        if (visit(*browser, reinterpret_cast<HWND>(window)))
            return;
    }
}

std::string IdOf(HWND window)
{
    char text[32];
    // Handle 0x1A2B becomes "1a2b". ListWindows and QuitWindow must both use this form, as they
    // compare only the text.
    std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
    return text;
}

} // namespace

std::vector<WindowEntry> ListWindows()
{
    CComScope com;
    std::vector<WindowEntry> list;
    ForEachBrowser([&](IWebBrowser2& browser, HWND window) {
        WindowEntry entry;
        entry.id = IdOf(window);
        DWORD process = 0;
        ::GetWindowThreadProcessId(window, &process);
        // Start time and executable keep their defaults, since QuitWindow here matches by id
        // alone.
        entry.pid = static_cast<int>(process);
        BSTR name = nullptr;
        if (SUCCEEDED(browser.get_LocationName(&name)) && name)
            entry.title = WideToUtf8(name);
        ::SysFreeString(name);
        list.push_back(std::move(entry));
        return false;
    });
    return list;
}

bool QuitWindow(const WindowEntry& window)
{
    CComScope com;
    bool asked = false;
    ForEachBrowser([&](IWebBrowser2& browser, HWND handle) {
        if (IdOf(handle) != window.id)
            return false;
        // True means that the browser accepted the request, not that the window has closed. If no
        // id matches, asked stays false.
        asked = SUCCEEDED(browser.Quit());
        return true;
    });
    return asked;
}

} // namespace platform::shellwindows
