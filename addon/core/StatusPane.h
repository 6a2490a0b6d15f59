#pragma once
// The add-on's pane in the browser's status bar: the logo and a short text telling what the
// add-on found for the page. The pane is a "static" child window of the status bar; both
// windows are subclassed (PaneWindowProc paints the pane, NewStatusProc makes room for it,
// hides it in simple mode and gives it its cursor and clicks).
//
// Process-wide records (one lock guards them all, held only while looking them up):
//   PaneRegistry   every created pane, in creation order, never removed;
//   PaneOwnerMap   pane window -> its helper, removed when the helper goes away;
//   the pane width (20 until the first SB_SETPARTS, 120 from then on) and the theme handle.
// Each pane locks the module until its status bar is destroyed: the status bar calls
// NewStatusProc for as long as it exists, also after the pane's helper has gone.
#include <vector>

#include "platform/theme/Theme.h"
#include "platform/window/Window.h"

namespace vantro {

class CVantroHelper;

struct StatusPane {
    HWND hWndStatusBar = nullptr;
    HWND hWndNewPane = nullptr;
    WNDPROC pfnPrevStatusProc = nullptr;
    WNDPROC pfnPrevPaneProc = nullptr;
};

inline constexpr int kPaneControlId = 333;
inline constexpr int kPanePartIndex = 2;
inline constexpr int kPaneWidthBeforeLayout = 20;
inline constexpr int kPaneWidth = 120;

// Finds the browser's status bar below the helper's top-level window (through "Frame Tab"
// and "TabWindowClass" where the browser has them), puts the pane into it and subclasses
// both windows. Sets the helper's m_hWndPane; logs and leaves no pane when anything fails.
void CreateStatusPane(CVantroHelper& helper);

// The direct child of parent whose class name is exactly className (case-sensitive): the
// first in child order, or the last one when `last` is true; null if there is none.
HWND FindChildWindow(HWND parent, const wchar_t* className, bool last);

// (Re)opens the process-wide theme handle for the pane, if the visual-styles library is in
// the process; it is never loaded here.
void OpenPaneTheme(HWND hWndPane);

LRESULT PaneWindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT NewStatusProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// CVantroHelper::SetPageState (declared with the helper) stores the state and sets the pane's
// text, icon and cursor by the state, or by the coupons when the page has any.

// The helper is going away: its pane stays but paints only its background and its clicks
// do nothing.
void RemovePaneOwner(const CVantroHelper* helper);

// Views of the process-wide records.
std::vector<StatusPane> GetPaneRegistry();
CVantroHelper* FindPaneOwner(HWND hWndPane);
int GetPaneWidth();
HTHEME GetPaneTheme();

// The module's icon as a handle for drawing (made once per id); null if it cannot be loaded.
HICON LoadPaneIcon(unsigned id);

}  // namespace vantro
