// Drawing for the window system: device contexts on a window's bitmap, system colours and
// brushes, fills, 3-D edges, icons, single-line text in a built-in bitmap font, the record
// of the drawing calls of a window's last paint, and the composed picture of a window tree
// written as PNG.
#pragma once

#include "platform/window/WinTypes.h"

#include <string>
#include <vector>

namespace platform {

// 32-bit pixels 0xAARRGGBB, rows top to bottom.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    Bitmap() = default;
    Bitmap(int w, int h, std::uint32_t fill = 0);
    std::uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    std::uint32_t& At(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline constexpr std::uint32_t ArgbFromColorRef(COLORREF c)
{
    return 0xff000000u | (static_cast<std::uint32_t>(GetRValue(c)) << 16) |
           (static_cast<std::uint32_t>(GetGValue(c)) << 8) | static_cast<std::uint32_t>(GetBValue(c));
}

}  // namespace platform

#ifdef _WIN32
// On Windows drawing is gdi32's and user32's (<windows.h>), under the same names in namespace
// platform for callers that spell them platform::...; the drawing record and the stand-in's
// own helpers are not there.
namespace platform {
using ::GetSysColor, ::GetSysColorBrush, ::GetStockObject, ::CreateSolidBrush, ::DeleteObject, ::DestroyIcon;
using ::PAINTSTRUCT, ::BeginPaint, ::EndPaint, ::GetDC, ::ReleaseDC, ::WindowFromDC;
using ::SelectObject, ::SetBkMode, ::SetBkColor, ::SetTextColor, ::FillRect, ::DrawEdge, ::DrawIconEx;
using ::DrawText, ::TextOut, ::GetTextExtentPoint32;
}  // namespace platform
#else
namespace platform {

// System colours.
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
inline constexpr int COLOR_HOTLIGHT = 26;
COLORREF GetSysColor(int index);
HBRUSH GetSysColorBrush(int index);  // shared; DeleteObject ignores it

// Stock objects.
inline constexpr int SYSTEM_FONT = 13;
inline constexpr int DEFAULT_GUI_FONT = 17;
HGDIOBJ GetStockObject(int index);

// GDI objects.
HBRUSH CreateSolidBrush(COLORREF color);
inline constexpr int FW_NORMAL = 400;
inline constexpr int FW_BOLD = 700;
// A font of the built-in face; the height in pixels (negative: the character height, as the
// platform takes it) picks the scale of the glyphs; bold and underline are drawn.
HFONT CreateFont(int height, int weight, bool italic, bool underline, const wchar_t* faceName);
bool DeleteObject(HGDIOBJ object);
bool DestroyIcon(HICON icon);  // an icon from CreateIconFromPixels

// Device contexts.
struct PAINTSTRUCT {
    HDC hdc = nullptr;
    BOOL fErase = 0;
    RECT rcPaint;
};
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);  // takes the update region; WM_ERASEBKGND first if asked
bool EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
HDC GetDC(HWND hwnd);
int ReleaseDC(HWND hwnd, HDC hdc);
HWND WindowFromDC(HDC hdc);

HGDIOBJ SelectObject(HDC hdc, HGDIOBJ object);  // a font; the previous one
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
int SetBkMode(HDC hdc, int mode);
COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush);
bool FillSolidRect(HDC hdc, const RECT* rect, COLORREF color);

inline constexpr UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr UINT BDR_RAISEDINNER = 0x0004;
inline constexpr UINT BDR_SUNKENINNER = 0x0008;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER;
inline constexpr UINT EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER;
inline constexpr UINT EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER;
inline constexpr UINT BF_LEFT = 0x0001;
inline constexpr UINT BF_TOP = 0x0002;
inline constexpr UINT BF_RIGHT = 0x0004;
inline constexpr UINT BF_BOTTOM = 0x0008;
inline constexpr UINT BF_RECT = 0x000F;
inline constexpr UINT BF_ADJUST = 0x2000;
// One-pixel lines per border: outer borders on the rectangle's edge, inner ones inside
// them; BF_ADJUST shrinks the rectangle by the drawn borders.
bool DrawEdge(HDC hdc, RECT* rect, UINT edge, UINT flags);

inline constexpr UINT DI_NORMAL = 0x0003;
bool DrawIconEx(HDC hdc, int x, int y, HICON icon, int width, int height, UINT step, HBRUSH flicker, UINT flags);

inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_NOCLIP = 0x0100;
inline constexpr UINT DT_CALCRECT = 0x0400;
inline constexpr UINT DT_NOPREFIX = 0x0800;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;
// Single-line text (line breaks are drawn as blanks). Without DT_NOPREFIX an "&" underlines
// the next character and "&&" is one "&". Returns the text height; DT_CALCRECT only
// measures, setting rect's right and bottom.
int DrawText(HDC hdc, const wchar_t* text, int count, RECT* rect, UINT format);
bool TextOut(HDC hdc, int x, int y, const wchar_t* text, int count);
bool GetTextExtentPoint32(HDC hdc, const wchar_t* text, int count, SIZE* size);

// What a window's drawing calls did, from its last BeginPaint on (GetDC drawing is added
// too), in the order they ran; coordinates are the window's client coordinates.
struct DrawCall {
    enum Kind { Fill, Edge, Icon, Text, Theme };
    Kind kind = Fill;
    RECT rect;             // Fill, Edge, Theme: the rectangle; Icon: the icon's square;
                           // Text: where the text starts (left, top) and its extent
    UINT flags = 0;        // Edge: edge | flags << 16; Text: format; Theme: part << 16 | state
    HICON icon = nullptr;  // Icon
    std::wstring text;     // Text: the characters as drawn (prefixes resolved)
    HFONT font = nullptr;  // Text
};
std::vector<DrawCall> GetPaintRecord(HWND hwnd);
// For drawing code outside this library (the visual-styles stand-in) to note its calls.
void AddPaintRecord(HDC hdc, const DrawCall& call);

// The window's own bitmap (its client area as last painted).
Bitmap GetWindowBitmap(HWND hwnd);
// Direct access for drawing code outside this library: calls fn(bitmap, clip) with the
// DC's bitmap and its clip rectangle in bitmap coordinates, under the window system's lock.
void DrawOnDC(HDC hdc, void (*fn)(Bitmap& bitmap, const RECT& clip, void* context), void* context);

// Copies a picture into the DC with its top-left at (x, y), blending by its alpha (a page
// picture drawn into a window, as SetDIBitsToDevice would).
bool DrawBitmap(HDC hdc, int x, int y, const Bitmap& bitmap);

// Decodes a PNG file's bytes (any colour type) into a bitmap. False, and the bitmap left
// empty, for anything that is not a whole PNG image or is larger than 16384 pixels a side.
bool ReadPng(const std::string& bytes, Bitmap* bitmap);

}  // namespace platform
#endif

namespace platform {

// Icons from 32-bit pixels with alpha (0xAARRGGBB, rows top to bottom).
HICON CreateIconFromPixels(int width, int height, const std::uint32_t* argb);
bool GetIconSize(HICON icon, SIZE* size);

// Paints what needs painting and composes the visible tree below `root` into one picture of
// root's size: each window's bitmap over its parent, lower children first. On Windows: the
// client area of `root` with its children, painted and then copied from the screen (BitBlt),
// so `root` must be shown and not covered; an empty bitmap when that fails.
Bitmap RenderWindowTree(HWND root);
// Writes a bitmap as an 8-bit RGBA PNG file (libpng on Linux, the Windows Imaging Component
// on Windows). False on any failure.
bool WritePng(const Bitmap& bitmap, const std::string& path);
bool WriteWindowTreePng(HWND root, const std::string& path);

}  // namespace platform
