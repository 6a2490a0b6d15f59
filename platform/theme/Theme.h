// The visual-styles library "uxtheme.dll": a stand-in that is either in the process or not.
//
// A host that runs with visual styles calls LoadVisualStylesLibrary(); from then on
// platform::GetModuleHandle(L"uxtheme.dll") finds it and GetProcAddress on that handle gives
// its functions by name ("OpenThemeData", "DrawThemeBackground", "CloseThemeData",
// "IsThemeActive"). Code that must not load the library itself looks it up that way and
// falls back to classic drawing when it is absent. The functions can also be called directly.
//
// On Windows the library is the system's uxtheme.dll (<uxtheme.h>, <vssym32.h>): its handle,
// parts, states and functions are the system's own, and LoadVisualStylesLibrary loads it.
#pragma once

#include "platform/com/Types.h"
#include "platform/window/WinTypes.h"

#ifdef _WIN32
#include <uxtheme.h>
#include <vssym32.h>

namespace platform {

inline constexpr const wchar_t* VISUAL_STYLES_LIBRARY = L"uxtheme.dll";

void LoadVisualStylesLibrary();
void UnloadVisualStylesLibrary();

using ::OpenThemeData, ::CloseThemeData, ::DrawThemeBackground, ::IsThemeActive;
using PFN_OpenThemeData = decltype(&::OpenThemeData);
using PFN_DrawThemeBackground = decltype(&::DrawThemeBackground);
using PFN_CloseThemeData = decltype(&::CloseThemeData);

}  // namespace platform
#else
struct HTHEME__;
typedef HTHEME__* HTHEME;

namespace platform {

inline constexpr const wchar_t* VISUAL_STYLES_LIBRARY = L"uxtheme.dll";

void LoadVisualStylesLibrary();
void UnloadVisualStylesLibrary();
// Whether the user has visual styles switched on (the default); with them off the library
// may still be loaded, but OpenThemeData gives null.
void SetVisualStylesEnabled(bool enabled);

// Status bar parts of the class "STATUS".
inline constexpr int SP_PANE = 1;
inline constexpr int SP_GRIPPERPANE = 2;
inline constexpr int SP_GRIPPER = 3;

// A theme handle for the window and the first known class of the semicolon-separated list
// ("STATUS", "BUTTON", "REBAR", "WINDOW"; letter case ignored); null when the styles are
// off, the library is not loaded or no class is known.
HTHEME OpenThemeData(HWND hwnd, const wchar_t* classList);
HRESULT CloseThemeData(HTHEME theme);
// Draws the part in its state over rect (clipped to clip when given). E_HANDLE for a handle
// that is not open.
HRESULT DrawThemeBackground(HTHEME theme, HDC hdc, int partId, int stateId, const RECT* rect, const RECT* clip);
BOOL IsThemeActive();

using PFN_OpenThemeData = HTHEME (*)(HWND, const wchar_t*);
using PFN_DrawThemeBackground = HRESULT (*)(HTHEME, HDC, int, int, const RECT*, const RECT*);
using PFN_CloseThemeData = HRESULT (*)(HTHEME);

}  // namespace platform
#endif
