// Basic handle and value types of the window system, spelled as the platform spells them.
// They live in the global namespace so that every stand-in (COM core, browser, window
// system) shares one HWND type. Repeating one of these declarations elsewhere with the same
// meaning is harmless.
//
// On Windows they are the system's own (<windows.h>, and <windowsx.h> for the coordinates of
// mouse messages).
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
#include <windowsx.h>
#else

struct HWND__;
typedef HWND__* HWND;
struct HDC__;
typedef HDC__* HDC;
struct HFONT__;
typedef HFONT__* HFONT;
struct HBRUSH__;
typedef HBRUSH__* HBRUSH;
struct HICON__;
typedef HICON__* HICON;
typedef HICON HCURSOR;
struct HINSTANCE__;
typedef HINSTANCE__* HINSTANCE;
struct HMENU__;
typedef HMENU__* HMENU;
typedef void* HGDIOBJ;

typedef unsigned int UINT;
typedef int BOOL;
typedef std::uintptr_t WPARAM;
typedef std::intptr_t LPARAM;
typedef std::intptr_t LRESULT;
typedef std::intptr_t LONG_PTR;
typedef std::uint32_t COLORREF;  // 0x00BBGGRR

struct RECT {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct POINT {
    int x = 0;
    int y = 0;
};

struct SIZE {
    int cx = 0;
    int cy = 0;
};

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);

// A resource named by number instead of by text.
inline const wchar_t* MAKEINTRESOURCE(unsigned id)
{
    return reinterpret_cast<const wchar_t*>(static_cast<std::uintptr_t>(id & 0xffff));
}
inline bool IS_INTRESOURCE(const wchar_t* name) { return (reinterpret_cast<std::uintptr_t>(name) >> 16) == 0; }

inline constexpr COLORREF RGB(int r, int g, int b)
{
    return static_cast<COLORREF>((r & 0xff) | ((g & 0xff) << 8) | ((b & 0xff) << 16));
}
inline constexpr int GetRValue(COLORREF c) { return c & 0xff; }
inline constexpr int GetGValue(COLORREF c) { return (c >> 8) & 0xff; }
inline constexpr int GetBValue(COLORREF c) { return (c >> 16) & 0xff; }

inline constexpr unsigned LOWORD(std::uintptr_t v) { return static_cast<unsigned>(v & 0xffff); }
inline constexpr unsigned HIWORD(std::uintptr_t v) { return static_cast<unsigned>((v >> 16) & 0xffff); }
inline constexpr LPARAM MAKELPARAM(unsigned lo, unsigned hi)
{
    return static_cast<LPARAM>(static_cast<std::uint32_t>((lo & 0xffff) | ((hi & 0xffff) << 16)));
}
inline constexpr WPARAM MAKEWPARAM(unsigned lo, unsigned hi)
{
    return static_cast<WPARAM>((lo & 0xffff) | ((hi & 0xffff) << 16));
}
// Signed coordinates packed into a mouse message's lParam.
inline constexpr int GET_X_LPARAM(LPARAM lp) { return static_cast<std::int16_t>(lp & 0xffff); }
inline constexpr int GET_Y_LPARAM(LPARAM lp) { return static_cast<std::int16_t>((lp >> 16) & 0xffff); }
#endif
