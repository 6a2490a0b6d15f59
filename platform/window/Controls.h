// The built-in controls: "Static" and the status bar "msctls_statusbar32".
#pragma once

#include "platform/window/Window.h"

#ifdef _WIN32
// On Windows the controls are comctl32's and user32's (<commctrl.h>).
#include <commctrl.h>
#else
namespace platform {

inline constexpr const wchar_t* WC_STATIC = L"Static";
inline constexpr const wchar_t* STATUSCLASSNAME = L"msctls_statusbar32";

// Static: draws its text on the button face with its font. Without SS_NOTIFY it answers
// WM_NCHITTEST with HTTRANSPARENT, so the mouse reaches the window below it.
inline constexpr std::uint32_t SS_LEFT = 0x0000;
inline constexpr std::uint32_t SS_CENTER = 0x0001;
inline constexpr std::uint32_t SS_NOTIFY = 0x0100;
inline constexpr std::uint32_t SS_NOPREFIX = 0x0080;

// Status bar: one part spanning the window until SB_SETPARTS; it sits at the bottom of its
// parent at its own height, and moves there again at every WM_SIZE it receives (unless
// CCS_NOPARENTALIGN). Part rectangles run from the previous part's right edge to the part's
// own (-1: the window's right side), from y 2 to the bottom.
inline constexpr std::uint32_t CCS_NOPARENTALIGN = 0x0008;
inline constexpr std::uint32_t SBARS_SIZEGRIP = 0x0100;
inline constexpr int STATUSBAR_HEIGHT = 22;

inline constexpr UINT SB_SETTEXTW = WM_USER + 11;       // wParam: part (255: simple), lParam: text
inline constexpr UINT SB_GETTEXTW = WM_USER + 13;       // wParam: part, lParam: buffer
inline constexpr UINT SB_GETTEXTLENGTHW = WM_USER + 12;
inline constexpr UINT SB_SETPARTS = WM_USER + 4;        // wParam: count (1 to 256), lParam: int[]
inline constexpr UINT SB_GETPARTS = WM_USER + 6;        // wParam: room, lParam: int[] or null
inline constexpr UINT SB_GETRECT = WM_USER + 10;        // wParam: part, lParam: RECT*
inline constexpr UINT SB_SIMPLE = WM_USER + 9;          // wParam: simple mode on
inline constexpr UINT SB_ISSIMPLE = WM_USER + 14;
inline constexpr WPARAM SB_SIMPLEID = 255;
inline constexpr int SB_MAXPARTS = 256;

// Notification codes in the high word of WM_COMMAND's wParam (low word: the control id,
// lParam: the control's window).
inline constexpr unsigned BN_CLICKED = 0;
inline constexpr unsigned STN_CLICKED = 0;

// Window procedures of the built-in classes (for subclassing code and derived controls).
LRESULT StaticWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StatusBarWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace platform
#endif
