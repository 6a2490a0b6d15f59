/*
 * Keeps brushes, fonts, icons and device contexts in one handle table and draws into the bitmaps
 * that belong to windows. A drawing call takes the lock, looks up its objects, resolves the DC to
 * the window's bitmap and clip rectangle, changes pixels and then appends a DrawCall to that
 * window's record. BeginPaint empties the record and hands out a DC that EndPaint or ReleaseDC
 * must remove again. The helpers in the unnamed and detail namespaces mostly expect the lock to be
 * held already, while the public functions take it themselves. RenderWindowTree paints a tree and
 * blends the window bitmaps into one picture.
 */
#include "platform/window/Internal.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

namespace detail {
namespace {

// One record type serves all four kinds, and kind decides which of the fields below mean anything.
// Handles of different kinds share one table, so code must check kind before it uses a found
// object.
struct GdiObject {
    enum Kind { Brush, Font, Icon, Dc } kind = Brush;
    // Shared object that is cached by handle elsewhere; DeleteObject reports success for it but
    // leaves it in the table.
    bool stock = false;
    COLORREF color = 0;                 // Brush
    int height = 0, weight = FW_NORMAL; // Font
    bool underline = false;
    Bitmap image;                       // Icon
    // Kept as a handle and looked up again at each use, so a DC whose window is gone resolves to
    // nothing instead of pointing at freed data.
    HWND hwnd = nullptr;                // Dc
    // Null until a font is selected. The DC does not own the font: if it is deleted meanwhile,
    // MetricsOf no longer finds it and returns default metrics.
    HFONT font = nullptr;
    int bkMode = OPAQUE;
    COLORREF bkColor = RGB(255, 255, 255);
    COLORREF textColor = RGB(0, 0, 0);
};

// The handle table. Being a std::map, it keeps pointers to its entries valid while others are
// added, which SelectObject relies on when StockFont may insert a font while it holds a DC
// pointer. Erasing an entry ends the life of pointers to it.
std::map<std::uintptr_t, GdiObject>& Objects()
{
    static std::map<std::uintptr_t, GdiObject> o;
    return o;
}

// The pointer is good while the lock is held and the entry is not erased. Null and unknown handles
// give null.
GdiObject* Find(const void* h)
{
    auto it = Objects().find(reinterpret_cast<std::uintptr_t>(h));
    return it == Objects().end() ? nullptr : &it->second;
}

// The device context behind hdc; null when hdc is no device context.
GdiObject* FindDc(HDC hdc)
{
    GdiObject* dc = Find(hdc);
    return dc && dc->kind == GdiObject::Dc ? dc : nullptr;
}

std::uintptr_t Add(GdiObject o)
{
    auto h = NewHandleValue();
    Objects()[h] = std::move(o);
    return h;
}

// Indexes without a case come out black, the same value as a real black, so a caller can't tell an
// unknown index from the result.
COLORREF SysColor(int index)
{
    switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(212, 208, 200);
    case COLOR_BTNSHADOW: return RGB(128, 128, 128);
    case COLOR_GRAYTEXT: return RGB(128, 128, 128);
    case COLOR_BTNTEXT: return RGB(0, 0, 0);
    case COLOR_BTNHIGHLIGHT: return RGB(255, 255, 255);
    case COLOR_3DDKSHADOW: return RGB(64, 64, 64);
    case COLOR_3DLIGHT: return RGB(212, 208, 200);
    case COLOR_HOTLIGHT: return RGB(0, 102, 204);
    default: return RGB(0, 0, 0);
    }
}

HGDIOBJ StockFont(int index)
{
    // Created on first use under the lock by the callers.
    static std::map<int, std::uintptr_t> fonts;
    auto it = fonts.find(index);
    if (it != fonts.end()) return reinterpret_cast<HGDIOBJ>(it->second);
    GdiObject o;
    o.kind = GdiObject::Font;
    // Without this mark DeleteObject would erase the font, while the map above would go on handing
    // out its dead handle.
    o.stock = true;
    o.height = -11;
    auto h = Add(o);
    fonts[index] = h;
    return reinterpret_cast<HGDIOBJ>(h);
}

void Record(const DcTarget& t, DrawCall call)
{
    t.window->record.push_back(std::move(call));
}

// Rectangles are half-open: right and bottom are not painted. Bitmap::At does no bounds check, so
// the intersection is what keeps writes inside the pixels, and clip itself must lie within the
// bitmap.
void FillIn(Bitmap& b, const RECT& clip, RECT r, std::uint32_t argb)
{
    r = Intersect(r, clip);
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) b.At(x, y) = argb;
}

void HLine(Bitmap& b, const RECT& clip, int x0, int x1, int y, std::uint32_t argb)
{
    FillIn(b, clip, RECT{x0, y, x1, y + 1}, argb);
}

void VLine(Bitmap& b, const RECT& clip, int x, int y0, int y1, std::uint32_t argb)
{
    FillIn(b, clip, RECT{x, y0, x + 1, y1}, argb);
}

// Resolves "&" prefixes: the text to draw and the index of the character to underline (-1).
std::wstring StripPrefix(const std::wstring& s, int* underlineAt)
{
    std::wstring out;
    *underlineAt = -1;
    // "&File" gives "File" with underlineAt 0, and "a&&b" gives "a&b" with no underline. The index
    // counts characters already written to out, not positions in s. With several prefixes the last
    // one wins: "&A&B" gives "AB" and 1. A lone "&" at the end is dropped.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == L'&' && i + 1 < s.size()) {
            ++i;
            if (s[i] != L'&') *underlineAt = static_cast<int>(out.size());
        } else if (s[i] == L'&') {
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

// A null window in the result is the sign of failure, for an unknown DC as for a vanished window.
// The target holds a raw window pointer, so the functions here keep the lock from this call until
// they have finished drawing and recording.
DcTarget ResolveDc(HDC hdc)
{
    DcTarget t;
    GdiObject* dc = FindDc(hdc);
    if (!dc) return t;
    WindowData* w = FindWindowData(dc->hwnd);
    if (!w) return t;
    // Must come before the clip is set, because the clip is taken from the bitmap's size after
    // this call.
    FitBitmap(*w);
    t.window = w;
    t.clip = RECT{0, 0, w->bitmap.width, w->bitmap.height};
    return t;
}

// Drops the DCs still open on a window, including those never released by their users. It takes
// the lock itself, unlike ResolveDc and MetricsOf.
void ReleaseWindowDcs(HWND hwnd)
{
    std::lock_guard lock(Lock());
    for (auto it = Objects().begin(); it != Objects().end();) {
        if (it->second.kind == GdiObject::Dc && it->second.hwnd == hwnd)
            it = Objects().erase(it);
        else
            ++it;
    }
}

FontMetrics MetricsOf(HFONT font)
{
    FontMetrics m;
    GdiObject* f = Find(font);
    if (!f || f->kind != GdiObject::Font) return m;
    int h = std::abs(f->height);
    // Glyphs scale by whole steps, switching up at heights 18, 29 and so on: height 11 gives 15 /
    // 11 = 1, 17 gives 21 / 11 = 1, and 18 gives 22 / 11 = 2. The max keeps small fonts at scale
    // 1. The sign of the height has no effect.
    m.scale = std::max(1, (h + 4) / 11);
    m.bold = f->weight >= FW_BOLD;
    m.underline = f->underline;
    return m;
}

// Draws src over dst, with src's colour not premultiplied by its alpha. White at alpha 128 over
// opaque black gives (255 * 128 + 0 * 127) / 255 = 128 in each colour channel, and alpha 128 + 255
// * 127 / 255 = 255, so an opaque destination stays opaque.
void BlendPixel(std::uint32_t& dst, std::uint32_t src)
{
    std::uint32_t a = src >> 24;
    if (a == 255) {
        dst = src;
        return;
    }
    if (a == 0) return;
    std::uint32_t da = dst >> 24;
    auto mix = [&](int shift) {
        std::uint32_t s = (src >> shift) & 0xff, d = (dst >> shift) & 0xff;
        return ((s * a + d * (255 - a)) / 255) << shift;
    };
    std::uint32_t outA = a + da * (255 - a) / 255;
    dst = (outA << 24) | mix(16) | mix(8) | mix(0);
}

}  // namespace detail

using namespace detail;

COLORREF GetSysColor(int index) { return SysColor(index); }

// One brush per index is made on first request and then shared, so repeated calls don't fill the
// table. The lock also guards the static map.
HBRUSH GetSysColorBrush(int index)
{
    std::lock_guard lock(Lock());
    static std::map<int, std::uintptr_t> brushes;
    auto it = brushes.find(index);
    if (it != brushes.end()) return reinterpret_cast<HBRUSH>(it->second);
    GdiObject o;
    o.kind = GdiObject::Brush;
    o.stock = true;
    o.color = SysColor(index);
    auto h = Add(o);
    brushes[index] = h;
    return reinterpret_cast<HBRUSH>(h);
}

HGDIOBJ GetStockObject(int index)
{
    if (index != SYSTEM_FONT && index != DEFAULT_GUI_FONT) return nullptr;
    std::lock_guard lock(Lock());
    return StockFont(index);
}

HBRUSH CreateSolidBrush(COLORREF color)
{
    std::lock_guard lock(Lock());
    GdiObject o;
    o.kind = GdiObject::Brush;
    o.color = color;
    return reinterpret_cast<HBRUSH>(Add(o));
}

// The italic flag and the face name are ignored. Zero height or weight stands for the default, -11
// and FW_NORMAL.
HFONT CreateFont(int height, int weight, bool, bool underline, const wchar_t*)
{
    std::lock_guard lock(Lock());
    GdiObject o;
    o.kind = GdiObject::Font;
    o.height = height == 0 ? -11 : height;
    o.weight = weight == 0 ? FW_NORMAL : weight;
    o.underline = underline;
    return reinterpret_cast<HFONT>(Add(o));
}

bool DeleteObject(HGDIOBJ object)
{
    std::lock_guard lock(Lock());
    GdiObject* o = Find(object);
    // Device contexts go through ReleaseDC and icons through DestroyIcon; passing either here
    // changes nothing and returns false.
    if (!o || o->kind == GdiObject::Dc || o->kind == GdiObject::Icon) return false;
    if (o->stock) return true;
    Objects().erase(reinterpret_cast<std::uintptr_t>(object));
    return true;
}

HICON CreateIconFromPixels(int width, int height, const std::uint32_t* argb)
{
    if (width <= 0 || height <= 0 || !argb) return nullptr;
    std::lock_guard lock(Lock());
    GdiObject o;
    o.kind = GdiObject::Icon;
    o.image = Bitmap(width, height);
    // Copies the pixels, so the caller may free its array afterwards. The array must hold width *
    // height values; the cast makes the multiplication run in size_t rather than int.
    std::copy_n(argb, static_cast<size_t>(width) * height, o.image.pixels.begin());
    return reinterpret_cast<HICON>(Add(std::move(o)));
}

bool DestroyIcon(HICON icon)
{
    std::lock_guard lock(Lock());
    GdiObject* o = Find(icon);
    if (!o || o->kind != GdiObject::Icon) return false;
    Objects().erase(reinterpret_cast<std::uintptr_t>(icon));
    return true;
}

bool GetIconSize(HICON icon, SIZE* size)
{
    std::lock_guard lock(Lock());
    GdiObject* o = Find(icon);
    if (!o || o->kind != GdiObject::Icon || !size) return false;
    *size = SIZE{o->image.width, o->image.height};
    return true;
}

namespace {

HDC NewDc(HWND hwnd)
{
    GdiObject o;
    o.kind = GdiObject::Dc;
    o.hwnd = hwnd;
    return reinterpret_cast<HDC>(Add(o));
}

}  // namespace

// Takes over the pending update region and clears it before the window procedure is asked to
// erase, so an area invalidated during that message stays pending for the next paint. A null ps or
// unknown window returns null and leaves ps as it was.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps)
{
    if (!ps) return nullptr;
    bool erase = false;
    HDC hdc = nullptr;
    {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w) return nullptr;
        FitBitmap(*w);
        ps->rcPaint = w->invalid ? w->update : RECT{};
        erase = w->erase;
        w->invalid = false;
        w->erase = false;
        w->update = RECT{};
        // Emptied before the erase message goes out, so what the background handler draws becomes
        // the start of the new record.
        w->record.clear();
        // Made before the message is sent because WM_ERASEBKGND carries the DC in wParam.
        hdc = NewDc(hwnd);
    }
    ps->hdc = hdc;
    ps->fErase = erase ? 1 : 0;
    // Sent after the block above has released its lock, since the handler is outside code that may
    // draw through functions that lock. A nonzero answer means the background was erased and
    // clears fErase; zero leaves it at 1, telling the painter to erase.
    if (erase) ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? 0 : 1;
    return hdc;
}

bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps)
{
    if (!ps) return false;
    return ReleaseDC(hwnd, ps->hdc) != 0;
}

HDC GetDC(HWND hwnd)
{
    std::lock_guard lock(Lock());
    if (!FindWindowData(hwnd)) return nullptr;
    return NewDc(hwnd);
}

// Goes by the DC alone; the window argument is ignored. Releasing the same DC twice returns 0 the
// second time. DCs from BeginPaint and GetDC are removed alike.
int ReleaseDC(HWND, HDC hdc)
{
    std::lock_guard lock(Lock());
    GdiObject* o = FindDc(hdc);
    if (!o) return 0;
    Objects().erase(reinterpret_cast<std::uintptr_t>(hdc));
    return 1;
}

HWND WindowFromDC(HDC hdc)
{
    std::lock_guard lock(Lock());
    GdiObject* o = FindDc(hdc);
    return o ? o->hwnd : nullptr;
}

// Accepts fonts only; a brush or icon returns null and leaves the DC unchanged.
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object)
{
    std::lock_guard lock(Lock());
    GdiObject* dc = FindDc(hdc);
    GdiObject* o = Find(object);
    if (!dc || !o || o->kind != GdiObject::Font) return nullptr;
    // A DC that never had a font reports the stock system font as its old one, so the usual
    // pattern of selecting the returned handle back works from the first call.
    HFONT old = dc->font ? dc->font : reinterpret_cast<HFONT>(StockFont(SYSTEM_FONT));
    dc->font = reinterpret_cast<HFONT>(object);
    return old;
}

int SetBkMode(HDC hdc, int mode)
{
    std::lock_guard lock(Lock());
    GdiObject* dc = FindDc(hdc);
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

COLORREF SetBkColor(HDC hdc, COLORREF color)
{
    std::lock_guard lock(Lock());
    GdiObject* dc = FindDc(hdc);
    if (!dc) return 0;
    COLORREF old = dc->bkColor;
    dc->bkColor = color;
    return old;
}

COLORREF SetTextColor(HDC hdc, COLORREF color)
{
    std::lock_guard lock(Lock());
    GdiObject* dc = FindDc(hdc);
    if (!dc) return 0;
    COLORREF old = dc->textColor;
    dc->textColor = color;
    return old;
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush)
{
    if (!rect) return 0;
    COLORREF color;
    auto value = reinterpret_cast<std::uintptr_t>(brush);
    std::lock_guard lock(Lock());
    // Small values are colour indexes, not handles: COLOR_BTNFACE + 1 is 16, which becomes index
    // 15 and the button face colour. Zero is excluded, so a null brush reaches the lookup and
    // fails.
    if (value > 0 && value <= 31) {
        color = SysColor(static_cast<int>(value) - 1);  // a system colour index plus one
    } else {
        GdiObject* b = Find(brush);
        if (!b || b->kind != GdiObject::Brush) return 0;
        color = b->color;
    }
    DcTarget t = ResolveDc(hdc);
    if (!t.window) return 0;
    FillIn(t.window->bitmap, t.clip, *rect, ArgbFromColorRef(color));
    DrawCall c;
    c.kind = DrawCall::Fill;
    // The record holds the rectangle as requested, even where clipping left part of it unpainted,
    // and the colour as a COLORREF, not as ARGB.
    c.rect = *rect;
    c.flags = color;
    Record(t, c);
    return 1;
}

// Needs no lock of its own, as the three calls each take it. The temporary brush is deleted
// whether or not the fill succeeded.
bool FillSolidRect(HDC hdc, const RECT* rect, COLORREF color)
{
    HBRUSH b = CreateSolidBrush(color);
    bool ok = FillRect(hdc, rect, b) != 0;
    DeleteObject(b);
    return ok;
}

bool DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags)
{
    if (!rect) return false;
    std::lock_guard lock(Lock());
    DcTarget t = ResolveDc(hdc);
    if (!t.window) return false;
    DrawCall c;
    c.kind = DrawCall::Edge;
    c.rect = *rect;
    // Packs both arguments into one value: EDGE_RAISED (5) with BF_RECT (15) gives 0x000F0005. The
    // rectangle is recorded before BF_ADJUST can change it.
    c.flags = (edge & 0xffff) | (flags << 16);
    Record(t, c);
    RECT r = *rect;
    Bitmap& b = t.window->bitmap;
    // Draws one ring and then shrinks r on the drawn sides, so the next call lands just inside.
    // With BF_RECT, {0, 0, 10, 10} becomes {1, 1, 9, 9} and after a second ring {2, 2, 8, 8}.
    // Right and bottom are drawn last, so they own the top-right and bottom-left corner pixels. An
    // empty r is neither drawn nor shrunk.
    auto border = [&](std::uint32_t topLeft, std::uint32_t bottomRight) {
        if (r.right <= r.left || r.bottom <= r.top) return;
        if (flags & BF_LEFT) VLine(b, t.clip, r.left, r.top, r.bottom, topLeft);
        if (flags & BF_TOP) HLine(b, t.clip, r.left, r.right, r.top, topLeft);
        if (flags & BF_RIGHT) VLine(b, t.clip, r.right - 1, r.top, r.bottom, bottomRight);
        if (flags & BF_BOTTOM) HLine(b, t.clip, r.left, r.right, r.bottom - 1, bottomRight);
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    };
    auto sys = [](int i) { return ArgbFromColorRef(SysColor(i)); };
    // The outer ring must come before the inner one, because the position of the second depends on
    // the shrinking done by the first. Where both raised and sunken bits are set, raised wins.
    if (edge & BDR_RAISEDOUTER)
        border(sys(COLOR_3DLIGHT), sys(COLOR_3DDKSHADOW));
    else if (edge & BDR_SUNKENOUTER)
        border(sys(COLOR_BTNSHADOW), sys(COLOR_BTNHIGHLIGHT));
    if (edge & BDR_RAISEDINNER)
        border(sys(COLOR_BTNHIGHLIGHT), sys(COLOR_BTNSHADOW));
    else if (edge & BDR_SUNKENINNER)
        border(sys(COLOR_3DDKSHADOW), sys(COLOR_3DLIGHT));
    if (flags & BF_ADJUST) *rect = r;
    return true;
}

bool DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT, HBRUSH, UINT)
{
    std::lock_guard lock(Lock());
    GdiObject* ic = Find(icon);
    if (!ic || ic->kind != GdiObject::Icon) return false;
    DcTarget t = ResolveDc(hdc);
    if (!t.window) return false;
    const Bitmap& img = ic->image;
    // A width or height of zero or less selects the icon's own size in that direction.
    int w = width > 0 ? width : img.width, h = height > 0 ? height : img.height;
    Bitmap& b = t.window->bitmap;
    for (int dy = 0; dy < h; ++dy)
        for (int dx = 0; dx < w; ++dx) {
            int px = x + dx, py = y + dy;
            if (px < t.clip.left || px >= t.clip.right || py < t.clip.top || py >= t.clip.bottom) continue;
            // Picks the nearest source pixel without smoothing: a 32-pixel icon drawn 16 wide
            // takes column 5 * 32 / 16 = 10 for dx 5. As dx stays below w, the source index stays
            // below the image width.
            BlendPixel(b.At(px, py), img.At(dx * img.width / w, dy * img.height / h));
        }
    DrawCall c;
    c.kind = DrawCall::Icon;
    c.rect = RECT{x, y, x + w, y + h};
    c.icon = icon;
    Record(t, c);
    return true;
}

namespace {

// The text as it will be drawn, with its measured size. underlineAt is an index into this text,
// not into the caller's string, and -1 means no prefix underline.
struct TextLayout {
    std::wstring text;
    int underlineAt = -1;
    FontMetrics metrics;
    int width = 0, height = 0;
};

// Shared by drawing and measuring, so both see the same text and metrics. A negative count reads
// up to the terminator; otherwise exactly count characters are taken. Null text is treated as
// empty. Line breaks and tabs are replaced one for one, so "\r\n" takes two blanks.
TextLayout Layout(GdiObject* dc, const wchar_t* text, int count, bool prefix)
{
    TextLayout l;
    std::wstring s = text ? (count < 0 ? std::wstring(text) : std::wstring(text, static_cast<size_t>(count))) : L"";
    for (auto& ch : s)
        if (ch == L'\r' || ch == L'\n' || ch == L'\t') ch = L' ';
    l.text = prefix ? StripPrefix(s, &l.underlineAt) : s;
    l.metrics = MetricsOf(dc->font);
    l.width = TextWidth(l.text, l.metrics);
    l.height = LineHeight(l.metrics);
    return l;
}

// The opaque background is filled first so that the glyphs land on top of it. Glyphs advance by
// GlyphAdvance from x; positions outside clip are passed on as they are, with clip limiting the
// pixels. An underlined font underlines each character, otherwise just the prefixed one.
void Paint(DcTarget& t, GdiObject* dc, const TextLayout& l, int x, int y, const RECT& clip)
{
    if (dc->bkMode == OPAQUE)
        FillIn(t.window->bitmap, clip, RECT{x, y, x + l.width, y + l.height}, ArgbFromColorRef(dc->bkColor));
    std::uint32_t argb = ArgbFromColorRef(dc->textColor);
    int pos = x;
    for (size_t i = 0; i < l.text.size(); ++i) {
        DrawGlyph(t.window->bitmap, clip, pos, y, l.text[i], l.metrics, argb,
                  l.metrics.underline || static_cast<int>(i) == l.underlineAt);
        pos += GlyphAdvance(l.text[i], l.metrics);
    }
}

}  // namespace

int DrawText(HDC hdc, const wchar_t* text, int count, RECT* rect, UINT format)
{
    if (!rect) return 0;
    std::lock_guard lock(Lock());
    GdiObject* dc = FindDc(hdc);
    if (!dc) return 0;
    TextLayout l = Layout(dc, text, count, !(format & DT_NOPREFIX));
    // Keeps the longest start of the text that fits beside the dots. If even the dots are too
    // wide, room is negative and "..." alone remains. The prefix underline is dropped, as its
    // character may have been cut. This runs before DT_CALCRECT, so measuring reports the
    // shortened text.
    if ((format & DT_END_ELLIPSIS) && l.width > rect->right - rect->left) {
        int room = rect->right - rect->left - TextWidth(L"...", l.metrics);
        std::wstring cut;
        for (wchar_t ch : l.text) {
            if (TextWidth(cut + ch, l.metrics) > room) break;
            cut.push_back(ch);
        }
        l.text = cut + L"...";
        l.width = TextWidth(l.text, l.metrics);
        l.underlineAt = -1;
    }
    // Returns before the window is resolved, so measuring neither touches pixels nor adds to the
    // record.
    if (format & DT_CALCRECT) {
        rect->right = rect->left + l.width;
        rect->bottom = rect->top + l.height;
        return l.height;
    }
    int x = rect->left, y = rect->top;
    // In a rectangle from 0 to 100, text 40 wide starts at 30, and text 140 wide starts at -20,
    // losing both ends to the clip. DT_CENTER takes precedence over DT_RIGHT, as DT_VCENTER does
    // over DT_BOTTOM below.
    if (format & DT_CENTER)
        x = rect->left + (rect->right - rect->left - l.width) / 2;
    else if (format & DT_RIGHT)
        x = rect->right - l.width;
    // Vertical placement takes effect only together with DT_SINGLELINE; without it the text stays
    // at the top.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER))
        y = rect->top + (rect->bottom - rect->top - l.height) / 2;
    else if ((format & DT_SINGLELINE) && (format & DT_BOTTOM))
        y = rect->bottom - l.height;
    DcTarget t = ResolveDc(hdc);
    if (!t.window) return 0;
    // DT_NOCLIP lifts the limit of rect but not that of the window's bitmap.
    RECT clip = (format & DT_NOCLIP) ? t.clip : Intersect(t.clip, *rect);
    Paint(t, dc, l, x, y, clip);
    DrawCall c;
    c.kind = DrawCall::Text;
    c.rect = RECT{x, y, x + l.width, y + l.height};
    c.flags = format;
    c.text = l.text;
    c.font = dc->font;
    Record(t, c);
    return l.height;
}

// Puts the top-left of the text at (x, y), takes "&" literally and clips to the window alone,
// which is what the flags in its record say.
bool TextOut(HDC hdc, int x, int y, const wchar_t* text, int count)
{
    std::lock_guard lock(Lock());
    GdiObject* dc = FindDc(hdc);
    if (!dc) return false;
    TextLayout l = Layout(dc, text, count, false);
    DcTarget t = ResolveDc(hdc);
    if (!t.window) return false;
    Paint(t, dc, l, x, y, t.clip);
    DrawCall c;
    c.kind = DrawCall::Text;
    c.rect = RECT{x, y, x + l.width, y + l.height};
    c.flags = DT_NOPREFIX | DT_NOCLIP;
    c.text = l.text;
    c.font = dc->font;
    Record(t, c);
    return true;
}

// Measures "&" as an ordinary character, so the width can exceed what DrawText uses for the same
// string when it resolves prefixes.
bool GetTextExtentPoint32(HDC hdc, const wchar_t* text, int count, SIZE* size)
{
    if (!size) return false;
    std::lock_guard lock(Lock());
    GdiObject* dc = FindDc(hdc);
    if (!dc) return false;
    TextLayout l = Layout(dc, text, count, false);
    *size = SIZE{l.width, l.height};
    return true;
}

// Returns a copy, so the caller can read it without the lock while the window goes on painting. An
// unknown window gives an empty list.
std::vector<DrawCall> GetPaintRecord(HWND hwnd)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    return w ? w->record : std::vector<DrawCall>{};
}

void AddPaintRecord(HDC hdc, const DrawCall& call)
{
    std::lock_guard lock(Lock());
    DcTarget t = ResolveDc(hdc);
    if (t.window) Record(t, call);
}

Bitmap GetWindowBitmap(HWND hwnd)
{
    std::lock_guard lock(Lock());
    WindowData* w = FindWindowData(hwnd);
    if (!w) return {};
    FitBitmap(*w);
    return w->bitmap;
}

// fn runs with the lock held and must not keep the bitmap reference beyond the call. Nothing is
// recorded here; drawing code that wants an entry adds it with AddPaintRecord.
void DrawOnDC(HDC hdc, void (*fn)(Bitmap& bitmap, const RECT& clip, void* context), void* context)
{
    if (!fn) return;
    std::lock_guard lock(Lock());
    DcTarget t = ResolveDc(hdc);
    if (t.window) fn(t.window->bitmap, t.clip, context);
}

bool DrawBitmap(HDC hdc, int x, int y, const Bitmap& bitmap)
{
    std::lock_guard lock(Lock());
    DcTarget t = ResolveDc(hdc);
    if (!t.window) return false;
    Bitmap& b = t.window->bitmap;
    RECT r = Intersect(t.clip, RECT{x, y, x + bitmap.width, y + bitmap.height});
    // Loops over window pixels already clipped to both the picture and the window, then subtracts
    // the origin: with x at -5, window column 0 reads picture column 5.
    for (int py = r.top; py < r.bottom; ++py)
        for (int px = r.left; px < r.right; ++px) BlendPixel(b.At(px, py), bitmap.At(px - x, py - y));
    DrawCall c;
    c.kind = DrawCall::Fill;
    c.rect = RECT{x, y, x + bitmap.width, y + bitmap.height};
    Record(t, c);
    return true;
}

namespace {

// Blends a window and then its descendants into out, where (ox, oy) is the window's origin. A
// child at (10, 20) holding one at (5, 5) puts the latter at (15, 25). A hidden window returns
// early and so hides its whole subtree.
void Compose(Bitmap& out, HWND hwnd, int ox, int oy, const RECT& clip)
{
    std::vector<HWND> children;
    RECT inner;
    {
        std::lock_guard lock(Lock());
        WindowData* w = FindWindowData(hwnd);
        if (!w || !(w->style & WS_VISIBLE)) return;
        FitBitmap(*w);
        // Passed on as the clip of the children, which keeps them inside their parent and its
        // ancestors.
        inner = Intersect(clip, RECT{ox, oy, ox + w->width, oy + w->height});
        for (int y = inner.top; y < inner.bottom; ++y)
            for (int x = inner.left; x < inner.right; ++x) BlendPixel(out.At(x, y), w->bitmap.At(x - ox, y - oy));
        // Copied because the lock is released before the recursion, and the window's own list may
        // change meanwhile. A child destroyed by then is skipped below.
        children = w->children;
    }
    // Goes from the back of the list to the front, so the first child is blended last and ends up
    // on top.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        int cx = 0, cy = 0;
        {
            std::lock_guard lock(Lock());
            WindowData* c = FindWindowData(*it);
            if (!c) continue;
            cx = c->x;
            cy = c->y;
        }
        Compose(out, *it, ox + cx, oy + cy, inner);
    }
}

}  // namespace

// Brings the windows' bitmaps up to date before reading them. An unknown root gives an empty
// bitmap, while a hidden root gives one of full size with its pixels left at zero.
Bitmap RenderWindowTree(HWND root)
{
    UpdateWindowTree(root);
    RECT r;
    if (!GetClientRect(root, &r)) return {};
    Bitmap out(r.right, r.bottom);
    Compose(out, root, 0, 0, RECT{0, 0, r.right, r.bottom});
    return out;
}

bool WriteWindowTreePng(HWND root, const std::string& path)
{
    // Stops here for a dead handle, before a picture is composed or the file is written.
    if (!IsWindow(root)) return false;
    return WritePng(RenderWindowTree(root), path);
}

}  // namespace platform
