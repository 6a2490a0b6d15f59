// The explorer-bar interfaces: what a band object implements (IOleWindow, IDockingWindow,
// IDeskBand) and what the host's bar site offers it (IOleWindow for the parent window,
// IInputObjectSite, IServiceProvider with SID_SWebBrowserApp for the browser).
#pragma once

#include "platform/com/Com.h"

#ifdef _WIN32
#include <shobjidl.h>
#else
// A declaration is enough, because RECT is used here only through a pointer.
struct RECT;

struct POINTL {
    LONG x = 0;
    LONG y = 0;
};

// DESKBANDINFO.dwMask bits.
inline constexpr DWORD DBIM_MINSIZE = 0x1;
inline constexpr DWORD DBIM_MAXSIZE = 0x2;
inline constexpr DWORD DBIM_INTEGRAL = 0x4;
inline constexpr DWORD DBIM_ACTUAL = 0x8;
// The mask bits combine: asking for the minimum size and the title gives 0x1 | 0x10 = 0x11.
inline constexpr DWORD DBIM_TITLE = 0x10;
inline constexpr DWORD DBIM_MODEFLAGS = 0x20;
inline constexpr DWORD DBIM_BKCOLOR = 0x40;
// DESKBANDINFO.dwModeFlags.
inline constexpr DWORD DBIMF_NORMAL = 0x0;

struct DESKBANDINFO {
    DWORD dwMask = 0;
    POINTL ptMinSize;
    POINTL ptMaxSize;
    POINTL ptIntegral;
    POINTL ptActual;
    // The terminating zero takes one of the 256 places, so a title has at most 255 characters.
    wchar_t wszTitle[256] = {};
    DWORD dwModeFlags = 0;
    // Red sits in the lowest byte, so pure red is 0x000000FF.
    std::uint32_t crBkgnd = 0;  // COLORREF
};

struct IOleWindow : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("00000114-0000-0000-C000-000000000046");

    virtual HRESULT GetWindow(HWND* phwnd) = 0;
    virtual HRESULT ContextSensitiveHelp(BOOL fEnterMode) = 0;
};

struct IDockingWindow : IOleWindow {
    // Hides the iid inherited from IOleWindow; without it IDockingWindow::iid would silently name
    // the base interface.
    static constexpr IID iid = platform::com::MakeGuid("012DD920-7B26-11D0-8CA9-00A0C92DBFE8");

    virtual HRESULT ShowDW(BOOL fShow) = 0;
    virtual HRESULT CloseDW(DWORD dwReserved) = 0;
    virtual HRESULT ResizeBorderDW(const RECT* prcBorder, IUnknown* punkToolbarSite, BOOL fReserved) = 0;
};

// The interfaces form a single chain, so one IDeskBand pointer can serve as IDockingWindow and
// IOleWindow too. An object's QueryInterface still has to answer each of the three ids separately.
struct IDeskBand : IDockingWindow {
    static constexpr IID iid = platform::com::MakeGuid("EB0FE172-1A3A-11D0-89B3-00A0C90A90AC");

    virtual HRESULT GetBandInfo(DWORD dwBandID, DWORD dwViewMode, DESKBANDINFO* pdbi) = 0;
};

struct IInputObjectSite : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("F1DB8392-7331-11D0-8C99-00A0C92DBFE8");

    virtual HRESULT OnFocusChangeIS(IUnknown* punkObj, BOOL fSetFocus) = 0;
};

// The IID_ names are copies of the structs' own ids, so either spelling compares equal.
inline constexpr IID IID_IOleWindow = IOleWindow::iid;
inline constexpr IID IID_IDockingWindow = IDockingWindow::iid;
inline constexpr IID IID_IDeskBand = IDeskBand::iid;
inline constexpr IID IID_IInputObjectSite = IInputObjectSite::iid;
#endif
