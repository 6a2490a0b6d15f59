/*
 * Keeps a table of open theme handles and paints one simple face for them. Loading registers the
 * functions with the loader under the library's name, and opening a theme works only while the
 * library is loaded and the styles are enabled. Drawing looks the handle up, paints through a
 * callback on the device context and then adds a paint record. The table and the handle counter
 * are shared and guarded by one mutex; the two switches are atomics.
 */
#include "platform/theme/Theme.h"

#include "platform/loader/Loader.h"
#include "platform/window/Gdi.h"

#include <atomic>
#include <cwctype>
#include <map>
#include <mutex>
#include <string>

namespace platform {
namespace {

std::atomic<bool> g_loaded{false};
std::atomic<bool> g_enabled{true};

struct OpenTheme {
    std::wstring className;
    HWND hwnd = nullptr;
};

std::mutex g_lock;
std::map<HTHEME, OpenTheme>& Themes()
{
    static std::map<HTHEME, OpenTheme> t;
    return t;
}
std::uintptr_t g_next = 0x5000;

std::wstring Upper(std::wstring s)
{
    for (auto& c : s) c = static_cast<wchar_t>(std::towupper(c));
    return s;
}

bool KnownClass(const std::wstring& c)
{
    return c == L"STATUS" || c == L"BUTTON" || c == L"REBAR" || c == L"WINDOW";
}

struct Fill {
    RECT rect;
    int part;
};

void PaintStatusPart(Bitmap& b, const RECT& clip, void* context)
{
    const auto* f = static_cast<const Fill*>(context);
    RECT r{std::max(f->rect.left, clip.left), std::max(f->rect.top, clip.top), std::min(f->rect.right, clip.right),
           std::min(f->rect.bottom, clip.bottom)};
    // A light face that brightens towards the top, with a soft separator on the right.
    int h = std::max(1, f->rect.bottom - f->rect.top);
    for (int y = r.top; y < r.bottom; ++y) {
        // Darkens by 0 at the top to at most 11 at the bottom: with a height of 24, row 12 gives t
        // = 6 and the colour 237, 235, 225. The minimum height of 1 above prevents a division by
        // zero.
        int t = (y - f->rect.top) * 12 / h;
        std::uint32_t c = 0xff000000u | (static_cast<std::uint32_t>(243 - t) << 16) |
                          (static_cast<std::uint32_t>(241 - t) << 8) | static_cast<std::uint32_t>(231 - t);
        for (int x = r.left; x < r.right; ++x) b.At(x, y) = c;
    }
    int sx = f->rect.right - 1;
    // The separator is the part's last column, three pixels short at both ends, and is drawn only
    // when the clip includes that column.
    if (f->part == SP_PANE && sx >= r.left && sx < r.right)
        for (int y = std::max(r.top, f->rect.top + 3); y < std::min(r.bottom, f->rect.bottom - 3); ++y)
            b.At(sx, y) = 0xffc5c2b2;
}

}  // namespace

void LoadVisualStylesLibrary()
{
    ProvideFunction(VISUAL_STYLES_LIBRARY, "OpenThemeData", reinterpret_cast<void*>(&OpenThemeData));
    ProvideFunction(VISUAL_STYLES_LIBRARY, "DrawThemeBackground", reinterpret_cast<void*>(&DrawThemeBackground));
    ProvideFunction(VISUAL_STYLES_LIBRARY, "CloseThemeData", reinterpret_cast<void*>(&CloseThemeData));
    ProvideFunction(VISUAL_STYLES_LIBRARY, "IsThemeActive", reinterpret_cast<void*>(&IsThemeActive));
    MarkLibraryLoaded(VISUAL_STYLES_LIBRARY);
    // Set last, so that themes can be opened only after the functions are registered.
    g_loaded = true;
}

void UnloadVisualStylesLibrary()
{
    // Cleared first, so that no new theme opens while the entries are withdrawn. Themes already
    // open stay in the table and can still be closed.
    g_loaded = false;
    MarkLibraryUnloaded(VISUAL_STYLES_LIBRARY);
    for (const char* name : {"OpenThemeData", "DrawThemeBackground", "CloseThemeData", "IsThemeActive"})
        ProvideFunction(VISUAL_STYLES_LIBRARY, name, nullptr);  // gone, not looked up elsewhere
}

void SetVisualStylesEnabled(bool enabled) { g_enabled = enabled; }

BOOL IsThemeActive() { return g_loaded && g_enabled ? 1 : 0; }

HTHEME OpenThemeData(HWND hwnd, const wchar_t* classList)
{
    if (!IsThemeActive() || !classList) return nullptr;
    std::wstring list = classList;
    size_t start = 0;
    // For "foo;status" the first round finds FOO unknown and the second, from index 4, finds
    // STATUS. An empty list gets one round with an empty name and ends in null.
    while (start <= list.size()) {
        size_t end = list.find(L';', start);
        if (end == std::wstring::npos) end = list.size();
        std::wstring name = Upper(list.substr(start, end - start));
        if (KnownClass(name)) {
            std::lock_guard lock(g_lock);
            // Handles are counter values, 0x5004 first and then 0x5008, not addresses. The counter
            // only grows, so closing a handle twice gives E_HANDLE the second time.
            auto h = reinterpret_cast<HTHEME>(g_next += 4);
            Themes()[h] = OpenTheme{name, hwnd};
            return h;
        }
        start = end + 1;
    }
    return nullptr;
}

HRESULT CloseThemeData(HTHEME theme)
{
    std::lock_guard lock(g_lock);
    return Themes().erase(theme) ? S_OK : E_HANDLE;
}

HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int partId, int stateId, const RECT* rect, const RECT* clip)
{
    if (!rect) return E_INVALIDARG;
    // Copied out so that the painting below runs without the lock.
    std::wstring cls;
    {
        std::lock_guard lock(g_lock);
        auto it = Themes().find(theme);
        if (it == Themes().end()) return E_HANDLE;
        cls = it->second.className;
    }
    if (!WindowFromDC(hdc)) return E_HANDLE;
    // Part numbers have meaning here only for STATUS; part 1 of another class would otherwise
    // match SP_PANE and get a separator.
    Fill f{*rect, cls == L"STATUS" ? partId : 0};
    if (clip)
        f.rect = RECT{std::max(rect->left, clip->left), std::max(rect->top, clip->top), std::min(rect->right, clip->right),
                      std::min(rect->bottom, clip->bottom)};
    DrawOnDC(hdc, PaintStatusPart, &f);
    DrawCall call;
    call.kind = DrawCall::Theme;
    call.rect = *rect;
    // Part in the high word, state in the low one: part 1 in state 2 gives 0x10002.
    call.flags = (static_cast<UINT>(partId) << 16) | (static_cast<UINT>(stateId) & 0xffff);
    AddPaintRecord(hdc, call);
    return S_OK;
}

}  // namespace platform
