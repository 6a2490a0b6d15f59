// The address line of a browser window: one line of text that the user edits and sends with
// Enter. A window of the window stand-in ("AddressEditWindow"); the browser's desktop window
// gives it the keyboard (WM_SETFOCUS, WM_KILLFOCUS) and feeds it WM_KEYDOWN and WM_CHAR.
//
// Messages:
//   WM_SETTEXT        replaces the text (caret at its end)
//   WM_SETFOCUS       the whole text is selected and the caret shown
//   WM_KILLFOCUS      the caret hidden, the user's changes kept until the next page address
//   WM_KEYDOWN        VK_LEFT, VK_RIGHT, VK_HOME, VK_END, VK_BACK, VK_DELETE, VK_RETURN,
//                     VK_ESCAPE (back to the page's address)
//   WM_CHAR           one typed character (control characters ignored)
//   EM_SETSEL         wParam 0 and lParam -1 select everything, any other pair nothing
//   EM_REPLACESEL     lParam: text put in place of the selection (pasting)
//   EM_GETSELTEXT     the selected text, or all of it when nothing is selected; lParam: a
//                     std::wstring* that receives it (copying)
//   WM_SHOWADDRESS    lParam: const wchar_t*, the address of the page shown; it replaces the
//                     text unless the user has changed it since the last one
#pragma once

#include "platform/window/Window.h"

#include <functional>
#include <string>

namespace host {

inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_GETSELTEXT = platform::WM_USER + 62;
inline constexpr UINT WM_SHOWADDRESS = platform::WM_APP + 20;

// Creates the address line as a child of parent. onEnter runs on the window's thread with
// the text when the user presses Enter.
HWND CreateAddressEdit(HWND parent, int x, int y, int width, int height,
                       std::function<void(const std::wstring&)> onEnter);

}  // namespace host
