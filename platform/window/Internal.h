// Shared state of the window system's sources. Everything here is guarded by Lock().
#pragma once

#include "platform/window/Gdi.h"
#include "platform/window/Window.h"

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace platform::detail {

std::mutex& Lock();

struct ClassInfo {
    std::wstring name;
    WNDPROC proc = nullptr;
    HCURSOR cursor = nullptr;
    HBRUSH background = nullptr;
};

struct WindowData {
    HWND handle = nullptr;
    ClassInfo cls;
    WNDPROC proc = nullptr;
    std::wstring text;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::intptr_t id = 0;
    HINSTANCE instance = nullptr;
    LONG_PTR userData = 0;
    HWND parent = nullptr;
    std::vector<HWND> children;  // topmost first
    int x = 0, y = 0, width = 0, height = 0;
    bool invalid = false;
    bool erase = false;
    RECT update;
    Bitmap bitmap;
    std::vector<DrawCall> record;
    std::map<std::wstring, void*> props;
    std::thread::id owner;
    bool destroying = false;
};

std::uintptr_t NewHandleValue();
bool AddClass(const ClassInfo& ci);  // false when the name is taken

const std::vector<HWND>& GetTopLevelWindowsLocked();  // caller holds Lock()

// Null when the handle is not a live window. Caller holds Lock().
WindowData* FindWindowData(HWND hwnd);
// The window's bitmap grown or cut to its size. Caller holds Lock().
void FitBitmap(WindowData& w);

// Drawing into a DC: the window, its bitmap and the clip in bitmap coordinates. Caller holds
// Lock(); null when the DC or its window is gone.
struct DcTarget {
    WindowData* window = nullptr;
    RECT clip;
};
DcTarget ResolveDc(HDC hdc);
void ReleaseWindowDcs(HWND hwnd);

// The built-in bitmap font: proportional, each glyph as wide as its columns in use plus one.
struct FontMetrics {
    int scale = 1;
    bool bold = false;
    bool underline = false;
};
FontMetrics MetricsOf(HFONT font);
int GlyphAdvance(wchar_t ch, const FontMetrics& m);
int TextWidth(const std::wstring& text, const FontMetrics& m);
int LineHeight(const FontMetrics& m);
// Draws one character with its top-left at (x, y); only inside clip.
void DrawGlyph(Bitmap& bmp, const RECT& clip, int x, int y, wchar_t ch, const FontMetrics& m,
               std::uint32_t argb, bool underline);

// Message queues: carries out messages sent to this thread from other threads. Returns
// whether one was carried out.
bool DispatchOneSentMessage();
// Calls the procedure on the owner thread when that thread runs a message loop.
bool TrySendToOwner(std::thread::id owner, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam,
                    LRESULT* result);

// Wakes the thread's message loop (a window of it needs painting).
void WakeThread(std::thread::id thread);

void BlendPixel(std::uint32_t& dst, std::uint32_t src);
RECT Intersect(const RECT& a, const RECT& b);

}  // namespace platform::detail
