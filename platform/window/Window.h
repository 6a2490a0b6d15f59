// A small in-process window system: window handles, a tree of windows with class names and
// child order, window procedures and subclassing, synchronous and posted messages with one
// message queue per thread, visibility, positions, invalidation and painting into a bitmap
// per window, the mouse cursor and simulated mouse input.
//
// Coordinates: a window has no non-client area, so its client rectangle is (0, 0, width,
// height) and its position is relative to its parent's client area; a top-level window's
// position is its place on the screen.
//
// Threads: a window belongs to the thread that created it. SendMessage from another thread
// is carried out on the owner thread when that thread runs a message loop (GetMessage or
// PeekMessage), and waits for the result; if the owner runs no loop, the procedure is called
// on the sending thread.
//
// Drawing calls, bitmaps and the PNG writer are in Gdi.h; the built-in controls ("Static",
// "msctls_statusbar32") in Controls.h.
#pragma once

#include "platform/window/WinTypes.h"

#include <string>
#include <vector>

#ifdef _WIN32
// On Windows the window system is user32 (<windows.h>): its types, messages, styles and calls,
// under the same names in namespace platform for callers that spell them platform::... (the
// constants are the system's macros and are written unqualified). What only the stand-in has
// (the window list, simulated mouse input, painting a whole tree) is not there.
namespace platform {
using ::CREATESTRUCT, ::MSG, ::WNDCLASS, ::WNDPROC;
using ::RegisterClass, ::UnregisterClass, ::CreateWindowEx, ::DestroyWindow, ::IsWindow;
using ::GetParent, ::SetParent, ::GetWindow, ::FindWindowEx, ::GetClassName;
using ::SendMessage, ::CallWindowProc, ::DefWindowProc, ::SetWindowLongPtr, ::GetWindowLongPtr;
using ::SetWindowText, ::GetWindowText, ::GetDlgCtrlID, ::SetProp, ::GetProp, ::RemoveProp, ::GetDlgItem;
using ::GetClientRect, ::GetWindowRect, ::MoveWindow, ::SetWindowPos, ::ShowWindow, ::IsWindowVisible;
using ::ClientToScreen, ::ScreenToClient;
using ::InvalidateRect, ::ValidateRect, ::GetUpdateRect, ::UpdateWindow, ::RedrawWindow;
using ::LoadCursor, ::SetCursor, ::GetCursor, ::GetCursorPos, ::SetCursorPos;
using ::PostMessage, ::PostQuitMessage, ::GetMessage, ::PeekMessage, ::DispatchMessage, ::TranslateMessage;
}  // namespace platform
#else
namespace platform {

// Messages.
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_MOVE = 0x0003;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_SETTEXT = 0x000C;
inline constexpr UINT WM_GETTEXT = 0x000D;
inline constexpr UINT WM_GETTEXTLENGTH = 0x000E;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_ERASEBKGND = 0x0014;
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
inline constexpr UINT WM_SHOWWINDOW = 0x0018;
inline constexpr UINT WM_SETCURSOR = 0x0020;
inline constexpr UINT WM_SETFONT = 0x0030;
inline constexpr UINT WM_GETFONT = 0x0031;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_NCDESTROY = 0x0082;
inline constexpr UINT WM_NCHITTEST = 0x0084;
inline constexpr UINT WM_KEYDOWN = 0x0100;
inline constexpr UINT WM_CHAR = 0x0102;
inline constexpr UINT WM_SETFOCUS = 0x0007;
inline constexpr UINT WM_KILLFOCUS = 0x0008;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_MOUSEMOVE = 0x0200;
inline constexpr UINT WM_LBUTTONDOWN = 0x0201;
inline constexpr UINT WM_LBUTTONUP = 0x0202;
inline constexpr UINT WM_RBUTTONDOWN = 0x0204;
inline constexpr UINT WM_RBUTTONUP = 0x0205;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

// Virtual key codes (WM_KEYDOWN's wParam).
inline constexpr WPARAM VK_BACK = 0x08;
inline constexpr WPARAM VK_RETURN = 0x0D;
inline constexpr WPARAM VK_ESCAPE = 0x1B;
inline constexpr WPARAM VK_END = 0x23;
inline constexpr WPARAM VK_HOME = 0x24;
inline constexpr WPARAM VK_LEFT = 0x25;
inline constexpr WPARAM VK_RIGHT = 0x27;
inline constexpr WPARAM VK_DELETE = 0x2E;

// Window styles.
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_VISIBLE = 0x10000000;
inline constexpr std::uint32_t WS_DISABLED = 0x08000000;
inline constexpr std::uint32_t WS_CLIPSIBLINGS = 0x04000000;
inline constexpr std::uint32_t WS_CLIPCHILDREN = 0x02000000;
inline constexpr std::uint32_t WS_OVERLAPPEDWINDOW = 0x00CF0000;

// SetWindowLongPtr / GetWindowLongPtr indexes.
inline constexpr int GWLP_WNDPROC = -4;
inline constexpr int GWLP_HINSTANCE = -6;
inline constexpr int GWLP_ID = -12;
inline constexpr int GWL_STYLE = -16;
inline constexpr int GWL_EXSTYLE = -20;
inline constexpr int GWLP_USERDATA = -21;

// GetWindow commands.
inline constexpr UINT GW_HWNDFIRST = 0;
inline constexpr UINT GW_HWNDLAST = 1;
inline constexpr UINT GW_HWNDNEXT = 2;
inline constexpr UINT GW_HWNDPREV = 3;
inline constexpr UINT GW_CHILD = 5;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOWNOACTIVATE = 4;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_SHOWNA = 8;

// SetWindowPos.
inline HWND const HWND_TOP = reinterpret_cast<HWND>(0);
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(1);
inline constexpr UINT SWP_NOSIZE = 0x0001;
inline constexpr UINT SWP_NOMOVE = 0x0002;
inline constexpr UINT SWP_NOZORDER = 0x0004;
inline constexpr UINT SWP_NOREDRAW = 0x0008;
inline constexpr UINT SWP_NOACTIVATE = 0x0010;
inline constexpr UINT SWP_SHOWWINDOW = 0x0040;
inline constexpr UINT SWP_HIDEWINDOW = 0x0080;

// WM_SIZE wParam.
inline constexpr WPARAM SIZE_RESTORED = 0;

// Hit-test codes (WM_NCHITTEST results, low word of WM_SETCURSOR's lParam).
inline constexpr LRESULT HTTRANSPARENT = -1;
inline constexpr LRESULT HTNOWHERE = 0;
inline constexpr LRESULT HTCLIENT = 1;

// Mouse key state in the wParam of mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;

// Standard cursors (LoadCursor with no module), named by number as resources are.
inline const wchar_t* const IDC_ARROW = MAKEINTRESOURCE(32512);
inline const wchar_t* const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline const wchar_t* const IDC_WAIT = MAKEINTRESOURCE(32514);
inline const wchar_t* const IDC_HAND = MAKEINTRESOURCE(32649);

// RedrawWindow flags.
inline constexpr UINT RDW_INVALIDATE = 0x0001;
inline constexpr UINT RDW_ERASE = 0x0004;
inline constexpr UINT RDW_UPDATENOW = 0x0100;
inline constexpr UINT RDW_ALLCHILDREN = 0x0080;

// PeekMessage.
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = nullptr;
    HMENU hMenu = nullptr;  // a child's control id
    HWND hwndParent = nullptr;
    int cy = 0;
    int cx = 0;
    int y = 0;
    int x = 0;
    std::uint32_t style = 0;
    const wchar_t* lpszName = nullptr;
    const wchar_t* lpszClass = nullptr;
    std::uint32_t dwExStyle = 0;
};

struct MSG {
    HWND hwnd = nullptr;
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
};

// A window class: its procedure, the cursor DefWindowProc sets over the client area, and the
// brush WM_ERASEBKGND fills with (none: the background is left as it is).
struct WNDCLASS {
    const wchar_t* lpszClassName = nullptr;
    WNDPROC lpfnWndProc = nullptr;
    HCURSOR hCursor = nullptr;
    HBRUSH hbrBackground = nullptr;
    HINSTANCE hInstance = nullptr;
};

// Classes are process-wide; names compare without regard to letter case. Registering a name
// twice fails. "Static" and "msctls_statusbar32" are always registered.
bool RegisterClass(const WNDCLASS* wc);
bool UnregisterClass(const wchar_t* className);

// Sends WM_NCCREATE and WM_CREATE (lParam: the CREATESTRUCT), then WM_SIZE and WM_MOVE with
// the window's size and position after WM_CREATE; a child is placed last in its
// parent's child order (at the bottom of the z order). A child's `menu` is its control id
// (reinterpret_cast<HMENU>(id), as on the platform). Null for an unknown class, a parent
// that is not a window, or a creation refused by the procedure.
HWND CreateWindowEx(std::uint32_t exStyle, const wchar_t* className, const wchar_t* windowName,
                    std::uint32_t style, int x, int y, int width, int height, HWND parent,
                    HMENU menu, HINSTANCE instance, void* param);
// Destroys the window and all its descendants (WM_DESTROY, then WM_NCDESTROY).
bool DestroyWindow(HWND hwnd);
bool IsWindow(HWND hwnd);

// The tree. Child order runs from the topmost child (GW_CHILD) down (GW_HWNDNEXT).
HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);  // null parent: the window becomes top-level
HWND GetWindow(HWND hwnd, UINT command);
std::vector<HWND> GetChildWindows(HWND parent);  // direct children, topmost first
std::vector<HWND> GetTopLevelWindows();
// The next direct child of `parent` after `childAfter` (or the first) whose class and title
// match; a null class or title matches every window.
HWND FindWindowEx(HWND parent, HWND childAfter, const wchar_t* className, const wchar_t* windowName);
// Copies the class name (terminated, cut to maxCount - 1 characters); the number copied.
int GetClassName(HWND hwnd, wchar_t* buffer, int maxCount);
std::wstring GetClassName(HWND hwnd);

// Window procedures and window data.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value);  // the previous value
LONG_PTR GetWindowLongPtr(HWND hwnd, int index);
bool SetWindowText(HWND hwnd, const wchar_t* text);  // through WM_SETTEXT
std::wstring GetWindowText(HWND hwnd);              // through WM_GETTEXT
int GetDlgCtrlID(HWND hwnd);
// Named values attached to a window, gone with it.
bool SetProp(HWND hwnd, const wchar_t* name, void* value);
void* GetProp(HWND hwnd, const wchar_t* name);
void* RemoveProp(HWND hwnd, const wchar_t* name);
HWND GetDlgItem(HWND parent, int controlId);

// Placement and visibility. MoveWindow and SetWindowPos send WM_MOVE and WM_SIZE when the
// position or the size changes.
bool GetClientRect(HWND hwnd, RECT* rect);
bool GetWindowRect(HWND hwnd, RECT* rect);  // screen coordinates
bool MoveWindow(HWND hwnd, int x, int y, int width, int height, bool repaint);
bool SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int width, int height, UINT flags);
bool ShowWindow(HWND hwnd, int command);  // whether it was visible before
bool IsWindowVisible(HWND hwnd);          // the window and all its ancestors have WS_VISIBLE
bool ClientToScreen(HWND hwnd, POINT* point);
bool ScreenToClient(HWND hwnd, POINT* point);

// Painting. A window's update region is kept as one bounding rectangle.
bool InvalidateRect(HWND hwnd, const RECT* rect, bool erase);
bool ValidateRect(HWND hwnd, const RECT* rect);
bool GetUpdateRect(HWND hwnd, RECT* rect, bool erase);  // whether there is one
bool UpdateWindow(HWND hwnd);  // WM_PAINT now if the window is visible and has an update region
bool RedrawWindow(HWND hwnd, const RECT* rect, UINT flags);
// Paints every visible window of the tree below `root` (root included) that needs it.
void UpdateWindowTree(HWND root);

// Cursor and mouse. The cursor position and shape belong to the calling thread (each thread
// has its own simulated mouse).
HCURSOR LoadCursor(HINSTANCE instance, const wchar_t* cursorName);  // standard cursors when instance is null
HCURSOR SetCursor(HCURSOR cursor);                     // the previous one
HCURSOR GetCursor();
bool GetCursorPos(POINT* point);  // screen coordinates
bool SetCursorPos(int x, int y);
// The window of the tree below `root` that the mouse would reach at a point given in root's
// client coordinates: the topmost visible descendant there whose WM_NCHITTEST is not
// HTTRANSPARENT (a "Static" without SS_NOTIFY lets the mouse through to its parent).
HWND ChildWindowFromPointDeep(HWND root, POINT clientPoint);
// Moves the simulated mouse to (x, y) in root's client coordinates and delivers what the
// system would: WM_SETCURSOR (wParam: the window, lParam: HTCLIENT and the mouse message)
// and the mouse message itself (WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
// WM_RBUTTONUP) with the point in the receiving window's client coordinates. Returns the
// window that received them.
HWND SimulateMouse(HWND root, int x, int y, UINT mouseMessage);

// Message queues, one per thread.
bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);  // to the owner thread
void PostQuitMessage(int exitCode);
// Waits for a posted message (carrying out messages sent from other threads meanwhile);
// false on WM_QUIT.
bool GetMessage(MSG* msg, HWND filter, UINT first, UINT last);
bool PeekMessage(MSG* msg, HWND filter, UINT first, UINT last, UINT removeFlags);
LRESULT DispatchMessage(const MSG* msg);
bool TranslateMessage(const MSG* msg);

}  // namespace platform
#endif
