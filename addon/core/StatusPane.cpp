/*
 * Puts an extra pane into the browser's status bar by subclassing both windows, and keeps the
 * records those window procedures need. CreateStatusPane fills the process-wide records. From then
 * on the two procedures look their window up in them for every message, act on a copy, and hand
 * other messages to the saved previous procedure. SetPageState writes text, icon and cursor into
 * the helper, which PaneWindowProc and NewStatusProc reach through FindPaneOwner.
 */
#include "addon/core/StatusPane.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "addon/core/DiagnosticLog.h"
#include "addon/core/Module.h"
#include "addon/core/ModuleResources.h"
#include "addon/core/VantroHelper.h"
#include "platform/loader/Loader.h"
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

namespace vantro {
namespace {

using namespace platform;

// The mutex is not recursive, and window calls such as SendMessage can re-enter the two window
// procedures, which take it themselves. Code here therefore copies what it needs and releases the
// lock before it talks to a window.
struct PaneGlobals {
    std::mutex lock;
    std::vector<StatusPane> registry;
    std::map<HWND, CVantroHelper*> owners;
    int paneWidth = kPaneWidthBeforeLayout;
    HTHEME theme = nullptr;
    platform::HMODULE uxtheme = nullptr;
    std::map<unsigned, HICON> icons;
    // Status bars that run NewStatusProc, with the number of panes put into each: each holds
    // a lock of the module until its status bar is destroyed.
    std::map<HWND, int> subclassedStatusBars;
};

PaneGlobals& G()
{
    static PaneGlobals* g = new PaneGlobals();  // lives as long as the module; windows may outlive statics
    return *g;
}

// Window handles in the log, as the platform prints them with %x.
unsigned HandleValue(HWND h) { return static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(h)); }

bool FindPaneRecord(HWND pane, StatusPane* out)
{
    std::lock_guard guard(G().lock);
    for (const auto& p : G().registry)
        if (p.hWndNewPane == pane) {
            *out = p;
            return true;
        }
    return false;
}

// Returns the first record in creation order. That matters when one status bar has received two
// panes: the second record's saved procedure is NewStatusProc itself, while the first one leads
// out to the procedure from before the subclassing. The width is set even when no record is found.
bool FindStatusRecord(HWND statusBar, StatusPane* out, int* paneWidth)
{
    std::lock_guard guard(G().lock);
    *paneWidth = G().paneWidth;
    for (const auto& p : G().registry)
        if (p.hWndStatusBar == statusBar) {
            *out = p;
            return true;
        }
    return false;
}

// Half-open test: a rectangle from 400 to 520 contains x = 400 but not x = 520.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The part at the pane's index with its left side moved to its right side minus the pane width.
RECT PaneRect(HWND statusBar, int paneWidth)
{
    RECT r{};
    SendMessage(statusBar, SB_GETRECT, kPanePartIndex, reinterpret_cast<LPARAM>(&r));
    // With a part ending at 520 and a width of 120, the pane's area starts at 400, the same place
    // NewStatusProc moves the window to.
    r.left = r.right - paneWidth;
    return r;
}

}  // namespace

HWND FindChildWindow(HWND parent, const wchar_t* className, bool last)
{
    if (!className) return nullptr;
    HWND found = nullptr;
    for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Window class names have at most 256 characters, so the buffer takes each one whole.
        wchar_t name[260];
        GetClassName(child, name, 260);
        if (std::wstring_view(name) != className) continue;
        found = child;
        if (!last) break;
    }
    return found;
}

void OpenPaneTheme(HWND hWndPane)
{
    platform::HMODULE uxtheme = nullptr;
    {
        std::lock_guard guard(G().lock);
        if (!G().uxtheme) G().uxtheme = platform::GetModuleHandle(VISUAL_STYLES_LIBRARY);
        uxtheme = G().uxtheme;
    }
    if (!uxtheme) return;
    auto open = GetProc<PFN_OpenThemeData>(uxtheme, "OpenThemeData");
    if (!open) return;
    // Opened outside the lock. A null result is stored too, and makes PaneWindowProc draw the
    // classic look instead.
    HTHEME theme = open(hWndPane, L"STATUS");
    std::lock_guard guard(G().lock);
    G().theme = theme;
}

HICON LoadPaneIcon(unsigned id)
{
    {
        std::lock_guard guard(G().lock);
        auto it = G().icons.find(id);
        if (it != G().icons.end()) return it->second;
    }
    // The icon is built without the lock, so two threads may both get here for one id; emplace
    // keeps the first handle and the later thread destroys its own. A failed load is stored as
    // null and not tried again.
    const platform::Icon* icon = LoadModuleIcon(id);
    HICON handle = icon ? CreateIconFromPixels(icon->width, icon->height, icon->pixels.data()) : nullptr;
    std::lock_guard guard(G().lock);
    auto [it, added] = G().icons.emplace(id, handle);
    if (!added && handle) DestroyIcon(handle);  // another thread was first
    return it->second;
}

void CreateStatusPane(CVantroHelper& helper)
{
    SHANDLE_PTR handle = 0;
    if (!helper.m_spWebBrowser || FAILED(helper.m_spWebBrowser->get_HWND(&handle)) || !handle) {
        VANTRO_LOG_INFO(L"Create Status Bar - can't get nBrowser\n");
        return;
    }
    HWND current = reinterpret_cast<HWND>(handle);
    // Each level is optional: where a window class is absent, the search goes on from the window
    // reached so far. The status bar must then be a direct child of the last window found.
    if (HWND frameTab = FindChildWindow(current, L"Frame Tab", true)) {
        VANTRO_LOG_INFO(L"Frame Tab Found (IE8) \n");
        current = frameTab;
    }
    if (HWND tab = FindChildWindow(current, L"TabWindowClass", true)) {
        VANTRO_LOG_INFO(L"Frame Tab Found (IE7 or IE8) \n");
        current = tab;
    }
    StatusPane pane;
    pane.hWndStatusBar = FindChildWindow(current, STATUSCLASSNAME, false);
    if (!pane.hWndStatusBar) {
        VANTRO_LOG_INFO(L"BHO: NULL == pane.hWndStatusBar");
        return;
    }
    // Created with zero size. It becomes visible only when NewStatusProc handles an SB_SETPARTS
    // with enough parts and moves it into place.
    pane.hWndNewPane = CreateWindowEx(0, L"static", L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, pane.hWndStatusBar,
                                      reinterpret_cast<HMENU>(kPaneControlId), nullptr, nullptr);
    if (!(pane.hWndNewPane && IsWindow(pane.hWndNewPane))) {
        VANTRO_LOG_INFO(L"!(pane.hWndNewPane && IsWindow(pane.hWndNewPane)");
        return;
    }
    // A new control does not inherit its parent's font, so the status bar's is handed over;
    // painting asks for it again with WM_GETFONT.
    LRESULT font = SendMessage(pane.hWndStatusBar, WM_GETFONT, 0, 0);
    SendMessage(pane.hWndNewPane, WM_SETFONT, static_cast<WPARAM>(font), 1);
    OpenPaneTheme(pane.hWndNewPane);
    // SetWindowLongPtr returns the procedure it replaces. Both must be kept in the record, since
    // the new procedures pass on through them whatever they do not handle.
    pane.pfnPrevPaneProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(pane.hWndNewPane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaneWindowProc)));
    pane.pfnPrevStatusProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(pane.hWndStatusBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NewStatusProc)));
    {
        std::lock_guard guard(G().lock);
        G().registry.push_back(pane);
        G().owners[pane.hWndNewPane] = &helper;
        // The count must match the number of Lock calls for this status bar, because WM_NCDESTROY
        // releases exactly that many.
        ++G().subclassedStatusBars[pane.hWndStatusBar];
        CVantroModule::Instance().Lock();
    }
    helper.m_hWndPane = pane.hWndNewPane;
    VANTRO_LOG_INFO(L"Create Status Bar Ok, NewPaneWnd = %x, StatusWnd = %x\n", HandleValue(pane.hWndNewPane),
                    HandleValue(pane.hWndStatusBar));
    InvalidateRect(pane.hWndNewPane, nullptr, false);
}

void CVantroHelper::SetPageState(PageState state)
{
    m_pageState = state;
    struct Look {
        unsigned text;
        unsigned icon;
        const wchar_t* cursor;
    };
    Look look{};
    // Coupons take precedence over the state's own look: NoOffers with one coupon shows the coupon
    // text and the hand cursor, while m_pageState still holds NoOffers.
    if (!m_coupons.empty()) {
        look = {IDS_COUPONS_AVAILABLE, IDI_LOGO, IDC_HAND};
    } else {
        switch (state) {
        case Idle:
        case BackLink: look = {IDS_PROJNAME, IDI_LOGO_GREY, IDC_ARROW}; break;
        case ShopSite: look = {IDS_PROJNAME, IDI_LOGO, IDC_HAND}; break;
        case ProductPage: look = {IDS_SEARCHING, IDI_LOGO, IDC_HAND}; break;
        case NoOffers: look = {IDS_NO_PRICES, IDI_LOGO_GREY, IDC_ARROW}; break;
        case OffersFound: look = {IDS_PRICES_FOUND, IDI_LOGO, IDC_HAND}; break;
        default: break;
        }
    }
    // A state outside the enumeration leaves the text id at 0, and the pane keeps its previous
    // text, icon and cursor.
    if (look.text) {
        m_paneText = LoadModuleString(look.text);
        m_paneIcon = LoadPaneIcon(look.icon);
        m_paneCursor = LoadCursor(nullptr, look.cursor);
    }
    // There may be no pane yet: Attach sets Idle before it creates one, and the look stored here
    // is used by the first paint.
    if (m_hWndPane) {
        InvalidateRect(m_hWndPane, nullptr, true);
        // UpdateWindow sends WM_PAINT straight to PaneWindowProc, so the new look appears before
        // this method returns.
        UpdateWindow(m_hWndPane);
    }
}

LRESULT PaneWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    StatusPane pane;
    if (!FindPaneRecord(hWnd, &pane)) {
        VANTRO_LOG_INFO(L"PaneWindowProc>> can't find item: %x\n", HandleValue(hWnd));
        return 1;
    }
    if (message != WM_PAINT) return CallWindowProc(pane.pfnPrevPaneProc, hWnd, message, wParam, lParam);

    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hWnd, &ps);
    RECT rc;
    GetClientRect(hWnd, &rc);
    HTHEME theme = nullptr;
    platform::HMODULE uxtheme = nullptr;
    {
        std::lock_guard guard(G().lock);
        theme = G().theme;
        uxtheme = G().uxtheme;
    }
    int inset = 0;
    if (theme) {
        if (auto draw = uxtheme ? GetProc<PFN_DrawThemeBackground>(uxtheme, "DrawThemeBackground") : nullptr)
            draw(theme, hdc, SP_PANE, 0, &rc, nullptr);
    } else {
        FillRect(hdc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        DrawEdge(hdc, &rc, BDR_RAISEDINNER, BF_LEFT);
        // Classic look: the left edge moves to 3 and the inset is 3, so the icon starts at 6 and
        // the text at 3 + 2 * 3 + 16 = 25. With a theme they start at 0 and 16.
        rc.left += 3;
        DrawEdge(hdc, &rc, BDR_SUNKENOUTER, BF_RECT);
        inset = 3;
    }
    CVantroHelper* helper = FindPaneOwner(hWnd);
    if (helper) {
        SetBkMode(hdc, TRANSPARENT);
        // WM_GETFONT comes back through this procedure and on to the previous one, which is
        // possible because the lock is free here.
        HGDIOBJ oldFont = SelectObject(hdc, reinterpret_cast<HGDIOBJ>(SendMessage(hWnd, WM_GETFONT, 0, 0)));
        // Centres the 16-pixel icon vertically: a pane 22 high puts it at y = 3.
        DrawIconEx(hdc, rc.left + inset, (rc.bottom - rc.top - 16) / 2, helper->m_paneIcon, 16, 16, 0, nullptr,
                   DI_NORMAL);
        rc.left = rc.left + 2 * inset + 16;
        DrawText(hdc, helper->m_paneText.c_str(), -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
        if (oldFont) SelectObject(hdc, oldFont);
    }
    EndPaint(hWnd, &ps);
    return 0;
}

LRESULT NewStatusProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    StatusPane pane;
    int paneWidth = 0;
    if (!FindStatusRecord(hWnd, &pane, &paneWidth)) {
        VANTRO_LOG_INFO(L"NewStatusProc>> can't find item: %x\n", HandleValue(hWnd));
        return 1;
    }
    auto passOn = [&] { return CallWindowProc(pane.pfnPrevStatusProc, hWnd, message, wParam, lParam); };

    switch (message) {
    case SB_SETPARTS: {
        if (wParam == 0 || !lParam) return passOn();
        const auto* edges = reinterpret_cast<const int*>(lParam);
        // The sender's array is left untouched; the shifted edges go into a copy that lives until
        // the call below has returned.
        std::vector<int> copy(edges, edges + wParam);
        {
            std::lock_guard guard(G().lock);
            G().paneWidth = kPaneWidth;
        }
        // The pane needs a part at index 2, so at least three parts. With fewer, the edges go on
        // unchanged and the pane is not moved.
        const bool placed = static_cast<WPARAM>(kPanePartIndex) < wParam;
        // Moving the edges before the pane's part widens that part by the pane width. Edges 300,
        // 400, 520 become 180, 280, 520, and the pane covers 400 to 520.
        if (placed)
            for (int i = 0; i < kPanePartIndex; ++i) copy[i] -= kPaneWidth;
        LRESULT result = CallWindowProc(pane.pfnPrevStatusProc, hWnd, SB_SETPARTS, wParam,
                                        reinterpret_cast<LPARAM>(copy.data()));
        if (placed && IsWindow(pane.hWndNewPane)) {
            RECT part{};
            SendMessage(hWnd, SB_GETRECT, kPanePartIndex, reinterpret_cast<LPARAM>(&part));
            // A part that runs to the window's edge (-1) ends where its rectangle ends.
            int right = copy[kPanePartIndex] < 0 ? part.right : copy[kPanePartIndex];
            MoveWindow(pane.hWndNewPane, right - kPaneWidth, part.top, kPaneWidth, part.bottom - part.top, true);
        }
        return result;
    }
    // A static control without SS_NOTIFY is transparent to hit tests, so the mouse over the pane
    // reaches the status bar, and cursor and clicks are handled here.
    case WM_SETCURSOR: {
        if (!IsWindow(pane.hWndNewPane)) return passOn();
        POINT pt;
        GetCursorPos(&pt);
        ScreenToClient(hWnd, &pt);
        if (Inside(PaneRect(hWnd, paneWidth), pt)) {
            if (CVantroHelper* helper = FindPaneOwner(pane.hWndNewPane)) SetCursor(helper->m_paneCursor);
            // A nonzero result ends the cursor handling, so the cursor just set stays.
            return 1;
        }
        SetCursor(LoadCursor(nullptr, IDC_ARROW));
        return 1;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        if (IsWindow(pane.hWndNewPane)) {
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            // Button messages carry client coordinates already, unlike the screen position
            // GetCursorPos gives above. The message is passed on after the helper has reacted.
            if (Inside(PaneRect(hWnd, paneWidth), pt))
                if (CVantroHelper* helper = FindPaneOwner(pane.hWndNewPane)) helper->OnPaneClick();
        }
        return passOn();
    }
    case SB_SIMPLE:
        // A nonzero wParam switches the bar to simple mode, which shows one text without parts, so
        // the pane has no place there.
        ShowWindow(pane.hWndNewPane, wParam ? SW_HIDE : SW_SHOWNORMAL);
        return passOn();
    case WM_SYSCOLORCHANGE:
        OpenPaneTheme(pane.hWndNewPane);
        return passOn();
    case WM_NCDESTROY: {
        // The status bar's last message: the module's procedures are not called for it again.
        LRESULT result = passOn();
        // The locks are released only after the previous procedure has run. A bar with two panes
        // gives back two.
        std::lock_guard guard(G().lock);
        if (auto it = G().subclassedStatusBars.find(hWnd); it != G().subclassedStatusBars.end()) {
            for (int i = 0; i < it->second; ++i) CVantroModule::Instance().Unlock();
            G().subclassedStatusBars.erase(it);
        }
        return result;
    }
    default: return passOn();
    }
}

// Goes through the whole map because it is keyed by pane and one helper may own several.
// Afterwards FindPaneOwner returns null for them, which the window procedures test before using a
// helper.
void RemovePaneOwner(const CVantroHelper* helper)
{
    std::lock_guard guard(G().lock);
    for (auto it = G().owners.begin(); it != G().owners.end();) {
        if (it->second == helper)
            it = G().owners.erase(it);
        else
            ++it;
    }
}

std::vector<StatusPane> GetPaneRegistry()
{
    std::lock_guard guard(G().lock);
    return G().registry;
}

CVantroHelper* FindPaneOwner(HWND hWndPane)
{
    std::lock_guard guard(G().lock);
    auto it = G().owners.find(hWndPane);
    return it == G().owners.end() ? nullptr : it->second;
}

int GetPaneWidth()
{
    std::lock_guard guard(G().lock);
    return G().paneWidth;
}

HTHEME GetPaneTheme()
{
    std::lock_guard guard(G().lock);
    return G().theme;
}

}  // namespace vantro
