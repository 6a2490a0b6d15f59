/*
 * Implements the static text and status bar controls as window procedures, which
 * InitBuiltinClasses registers under their class names. What a control must remember hangs on its
 * window as properties: the font for both, and a StatusBarData for the status bar, made in
 * WM_CREATE and freed in WM_NCDESTROY. Messages in between change that state and invalidate the
 * window, and WM_PAINT later draws from it.
 */
#include "platform/window/Controls.h"

#include "platform/window/Gdi.h"
#include "platform/window/Internal.h"

#include <algorithm>
#include <memory>

namespace platform {
namespace {

constexpr const wchar_t* kFontProp = L"platform.font";
constexpr const wchar_t* kStatusProp = L"platform.statusbar";

HFONT WindowFont(HWND hwnd) { return static_cast<HFONT>(GetProp(hwnd, kFontProp)); }

// Stores only the handle. Neither control deletes the font, so whoever sent it keeps ownership and
// must keep it alive while the window uses it. A nonzero lParam asks for a redraw at once.
LRESULT SetFontMessage(HWND hwnd, WPARAM wParam, LPARAM lParam)
{
    SetProp(hwnd, kFontProp, reinterpret_cast<void*>(wParam));
    if (lParam) {
        InvalidateRect(hwnd, nullptr, true);
        UpdateWindow(hwnd);
    }
    return 0;
}

// The edges are the right ends of the parts in client pixels, a negative one meaning the right
// border; a new bar is thus one part over the full width. edges and texts must keep the same
// length, because painting uses one index for both. The simple text is kept apart, so switching
// modes loses neither.
struct StatusBarData {
    std::vector<int> edges{-1};
    std::vector<std::wstring> texts{L""};
    std::wstring simpleText;
    bool simple = false;
};

// The status bar's data lives as long as the window; only its own thread touches it.
StatusBarData* DataOf(HWND hwnd) { return static_cast<StatusBarData*>(GetProp(hwnd, kStatusProp)); }

// Puts the bar across the bottom of the parent's client area: with a client area 400 wide and 300
// high, it is 400 wide and starts at 300 - STATUSBAR_HEIGHT. A bar with CCS_NOPARENTALIGN or
// without a parent stays where it is.
void AlignToParent(HWND hwnd)
{
    if (GetWindowLongPtr(hwnd, GWL_STYLE) & CCS_NOPARENTALIGN) return;
    HWND parent = GetParent(hwnd);
    RECT pr;
    if (!parent || !GetClientRect(parent, &pr)) return;
    SetWindowPos(hwnd, nullptr, 0, pr.bottom - STATUSBAR_HEIGHT, pr.right, STATUSBAR_HEIGHT,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A part begins where the one before it ends. With edges 100, 200, -1 in a client area 400 wide,
// part 1 spans 100 to 200 and part 2 spans 200 to 400. For an index out of range it returns false
// and leaves out untouched.
bool PartRect(HWND hwnd, const StatusBarData& d, size_t index, RECT* out)
{
    if (index >= d.edges.size()) return false;
    RECT client;
    GetClientRect(hwnd, &client);
    auto right = [&](size_t i) { return d.edges[i] < 0 ? client.right : d.edges[i]; };
    out->left = index == 0 ? 0 : right(index - 1);
    out->right = right(index);
    out->top = 2;
    out->bottom = client.bottom;
    return true;
}

void PaintStatusBar(HWND hwnd, const StatusBarData& d)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    FillRect(hdc, &client, GetSysColorBrush(COLOR_BTNFACE));
    HFONT font = WindowFont(hwnd);
    // The fallback is the same font that WM_GETFONT reports when none was set.
    SelectObject(hdc, font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
    auto drawPart = [&](RECT r, const std::wstring& text) {
        RECT edge = r;
        DrawEdge(hdc, &edge, BDR_SUNKENOUTER, BF_RECT);
        RECT t{r.left + 4, r.top, r.right - 2, r.bottom};
        DrawText(hdc, text.c_str(), -1, &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    };
    if (d.simple) {
        drawPart(RECT{0, 2, client.right, client.bottom}, d.simpleText);
    } else {
        for (size_t i = 0; i < d.edges.size(); ++i) {
            RECT r;
            PartRect(hwnd, d, i, &r);
            // Edges need not ascend: with 100 followed by 50, the second part would run from 100
            // back to 50, so it is skipped.
            if (r.right > r.left) drawPart(r, d.texts[i]);
        }
    }
    EndPaint(hwnd, &ps);
}

}  // namespace

LRESULT StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCHITTEST:
        // Without SS_NOTIFY the control lets mouse input through to the window beneath it.
        return (GetWindowLongPtr(hwnd, GWL_STYLE) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_SETFONT: return SetFontMessage(hwnd, wParam, lParam);
    case WM_GETFONT: return reinterpret_cast<LRESULT>(WindowFont(hwnd));
    case WM_SETTEXT: {
        // The default procedure stores the new text first, so the repaint requested next reads it
        // through GetWindowText.
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        InvalidateRect(hwnd, nullptr, true);
        return r;
    }
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, GetSysColorBrush(COLOR_BTNFACE));
        // Nonzero tells the system that the background is done and needs no further erasing.
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(hwnd, &ps);
        std::wstring text = GetWindowText(hwnd);
        if (!text.empty()) {
            RECT r;
            GetClientRect(hwnd, &r);
            if (HFONT f = WindowFont(hwnd)) SelectObject(hdc, f);
            SetBkMode(hdc, TRANSPARENT);
            SetTextColor(hdc, GetSysColor(COLOR_BTNTEXT));
            auto style = GetWindowLongPtr(hwnd, GWL_STYLE);
            UINT fmt = (style & SS_CENTER) ? DT_CENTER : DT_LEFT;
            if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
            DrawText(hdc, text.c_str(), -1, &r, fmt | DT_SINGLELINE);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

LRESULT StatusBarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null before WM_CREATE and after WM_NCDESTROY; messages arriving then go to the default
    // procedure wherever the data is needed.
    StatusBarData* d = DataOf(hwnd);
    switch (message) {
    case WM_CREATE:
        SetProp(hwnd, kStatusProp, new StatusBarData);
        AlignToParent(hwnd);
        return 0;
    case WM_NCDESTROY:
        // Taking the property off while freeing the data makes any later lookup find null instead
        // of a dead pointer.
        delete static_cast<StatusBarData*>(RemoveProp(hwnd, kStatusProp));
        return 0;
    case WM_SIZE:
        // The parent passes its own WM_SIZE on; the status bar takes its place at the bottom.
        AlignToParent(hwnd);
        InvalidateRect(hwnd, nullptr, true);
        return 0;
    case WM_SETFONT: return SetFontMessage(hwnd, wParam, lParam);
    case WM_GETFONT: {
        HFONT f = WindowFont(hwnd);
        return reinterpret_cast<LRESULT>(f ? f : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
    }
    case WM_PAINT:
        if (!d) return DefWindowProc(hwnd, message, wParam, lParam);
        PaintStatusBar(hwnd, *d);
        return 0;
    }
    if (!d) return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case SB_SETPARTS: {
        auto* edges = reinterpret_cast<const int*>(lParam);
        // wParam is the number of ints at lParam. A bad count or a null array changes nothing and
        // returns 0.
        if (wParam == 0 || wParam > static_cast<WPARAM>(SB_MAXPARTS) || !edges) return 0;
        d->edges.assign(edges, edges + wParam);
        // Keeps the lengths equal: parts that remain keep their text, new ones start empty, and
        // the texts of dropped parts are lost.
        d->texts.resize(wParam);
        InvalidateRect(hwnd, nullptr, true);
        return 1;
    }
    case SB_GETPARTS: {
        auto* out = reinterpret_cast<int*>(lParam);
        // Copies no more than the caller has room for but returns the full count: with 3 parts and
        // wParam 2, two edges are copied and 3 is returned. A null lParam just asks for the count.
        if (out) std::copy_n(d->edges.begin(), std::min<size_t>(wParam, d->edges.size()), out);
        return static_cast<LRESULT>(d->edges.size());
    }
    case SB_GETRECT: {
        auto* r = reinterpret_cast<RECT*>(lParam);
        return r && PartRect(hwnd, *d, wParam, r) ? 1 : 0;
    }
    case SB_SIMPLE:
        d->simple = wParam != 0;
        InvalidateRect(hwnd, nullptr, true);
        return 0;
    case SB_ISSIMPLE: return d->simple ? 1 : 0;
    case SB_SETTEXTW: {
        // Only the low byte selects the part, so 0x0102 means part 2; the higher bits are ignored.
        size_t part = LOWORD(wParam) & 0xff;
        std::wstring text = lParam ? reinterpret_cast<const wchar_t*>(lParam) : L"";
        // SB_SIMPLEID stands for the simple text, which can be set in either mode but shows only
        // in simple mode. A null lParam clears the text, and an unknown part returns 0 without a
        // repaint.
        if (part == SB_SIMPLEID)
            d->simpleText = text;
        else if (part < d->texts.size())
            d->texts[part] = text;
        else
            return 0;
        InvalidateRect(hwnd, nullptr, true);
        return 1;
    }
    case SB_GETTEXTLENGTHW:
    case SB_GETTEXTW: {
        size_t part = LOWORD(wParam) & 0xff;
        const std::wstring* text = part == SB_SIMPLEID ? &d->simpleText : part < d->texts.size() ? &d->texts[part] : nullptr;
        if (!text) return 0;
        if (message == SB_GETTEXTW && lParam) {
            auto* buf = reinterpret_cast<wchar_t*>(lParam);
            // The message carries no buffer size, so the caller must provide room for the text and
            // its ending zero, having asked SB_GETTEXTLENGTHW first. A result of 0 means either an
            // empty text or an unknown part.
            std::copy(text->begin(), text->end(), buf);
            buf[text->size()] = 0;
        }
        return static_cast<LRESULT>(text->size());
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

namespace detail {

// Must run before a window of either class is created, since creation looks the procedure up by
// class name.
void InitBuiltinClasses()
{
    ClassInfo s;
    s.name = WC_STATIC;
    s.proc = StaticWindowProc;
    AddClass(s);
    ClassInfo sb;
    sb.name = STATUSCLASSNAME;
    sb.proc = StatusBarWindowProc;
    AddClass(sb);
}

}  // namespace detail
}  // namespace platform
