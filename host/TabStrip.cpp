/*
 * Draws a row of tabs in a child window and turns left clicks on it into callbacks. No tab list is
 * kept here: painting and clicking both ask the items callback afresh, and both take their
 * rectangles from TabStripPlace, so what is drawn and what is hit stay in step. The callbacks live
 * in a heap object attached to the window as a property until WM_NCDESTROY.
 */
#include "host/TabStrip.h"

#include "platform/window/Gdi.h"

#include <algorithm>
#include <memory>
#include <mutex>

namespace host {
namespace {

using namespace platform;

const wchar_t kTabStripClass[] = L"TabStripWindow";
const wchar_t kHandlersProp[] = L"TabStripHandlers";
constexpr int kMaxTabWidth = 220;
constexpr int kGap = 2;
constexpr int kCloseSize = 14;

TabStripHandlers* Handlers(HWND hwnd) { return static_cast<TabStripHandlers*>(GetProp(hwnd, kHandlersProp)); }

void Paint(HWND hwnd, TabStripHandlers& handlers)
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HFONT font = reinterpret_cast<HFONT>(SendMessage(GetParent(hwnd), WM_GETFONT, 0, 0));
    if (font) SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    std::vector<TabStripItem> items = handlers.items ? handlers.items() : std::vector<TabStripItem>{};
    for (size_t i = 0; i < items.size(); ++i) {
        TabStripGeometry place = TabStripPlace(client.right, client.bottom, items.size(), i);
        RECT tab = place.tab;
        FillSolidRect(dc, &tab, items[i].active ? GetSysColor(COLOR_WINDOW) : GetSysColor(COLOR_3DLIGHT));
        RECT edge = tab;
        DrawEdge(dc, &edge, items[i].active ? EDGE_RAISED : BDR_RAISEDINNER, BF_LEFT | BF_TOP | BF_RIGHT);
        SetTextColor(dc, GetSysColor(items[i].active ? COLOR_WINDOWTEXT : COLOR_BTNTEXT));
        // At the smallest tab width of 40 this leaves 10 pixels for the title; what does not fit
        // ends in an ellipsis.
        RECT text{tab.left + 8, tab.top, place.closeBox.left - 4, tab.bottom};
        std::wstring title = items[i].title.empty() ? L"New tab" : items[i].title;
        DrawText(dc, title.c_str(), static_cast<int>(title.size()), &text,
                 DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS);
        RECT box = place.closeBox;
        SetTextColor(dc, GetSysColor(COLOR_BTNSHADOW));
        DrawText(dc, L"x", 1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    EndPaint(hwnd, &ps);
}

LRESULT TabStripProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    TabStripHandlers* handlers = Handlers(hwnd);
    // Messages that arrive during window creation come before the property is set, so they take
    // the default path.
    if (!handlers) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_PAINT: Paint(hwnd, *handlers); return 0;
    case WM_LBUTTONUP: {
        // The signed 16-bit casts keep negative coordinates negative: 0xFFFF becomes -1, not
        // 65535.
        POINT p{static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))),
                static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam)))};
        RECT client;
        GetClientRect(hwnd, &client);
        size_t count = handlers->items ? handlers->items().size() : 0;
        for (size_t i = 0; i < count; ++i) {
            TabStripGeometry place = TabStripPlace(client.right, client.bottom, count, i);
            auto inside = [&p](const RECT& r) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; };
            // The close box lies inside the tab, so it has to be tested first.
            if (inside(place.closeBox)) {
                // The callback may change the tab list and make count and i stale, so the loop is
                // left right after it.
                if (handlers->close) handlers->close(i);
                return 0;
            }
            if (inside(place.tab)) {
                if (handlers->choose) handlers->choose(i);
                return 0;
            }
        }
        return 0;
    }
    case WM_NCDESTROY:
        // The window owns the handlers; with the property gone first, a later lookup gives null
        // instead of a dangling pointer.
        RemoveProp(hwnd, kHandlersProp);
        delete handlers;
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace

// Shares the width evenly, less the gaps, within 40 to 220 pixels. For width 300, height 24, count
// 4, index 1: (300 - 2 * 5) / 4 = 72, so the tab spans 76 to 148 and its close box 130 to 144,
// from 6 down to 20. At the minimum width, further tabs run past the right edge.
TabStripGeometry TabStripPlace(int width, int height, size_t count, size_t index)
{
    // n is a divisor below, so a count of 0 is taken as 1.
    int n = static_cast<int>(std::max<size_t>(count, 1));
    int tabWidth = std::clamp((width - kGap * (n + 1)) / n, 40, kMaxTabWidth);
    int left = kGap + static_cast<int>(index) * (tabWidth + kGap);
    TabStripGeometry g;
    g.tab = RECT{left, 3, left + tabWidth, height};
    int top = 3 + (height - 3 - kCloseSize) / 2;
    g.closeBox = RECT{left + tabWidth - kCloseSize - 4, top, left + tabWidth - 4, top + kCloseSize};
    return g;
}

HWND CreateTabStrip(HWND parent, int x, int y, int width, int height, TabStripHandlers handlers)
{
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASS wc;
        wc.lpszClassName = kTabStripClass;
        wc.lpfnWndProc = &TabStripProc;
        RegisterClass(&wc);
    });
    HWND strip = CreateWindowEx(0, kTabStripClass, L"", WS_CHILD | WS_VISIBLE, x, y, width, height, parent, 0, nullptr, nullptr);
    if (!strip) return nullptr;
    SetProp(strip, kHandlersProp, new TabStripHandlers(std::move(handlers)));
    // Asks for a paint now that the handlers are attached.
    InvalidateRect(strip, nullptr, false);
    return strip;
}

}  // namespace host
