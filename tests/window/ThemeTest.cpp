/*
 * Checks the theme library as a program meets it: by module name and function lookup, present only
 * between LoadVisualStylesLibrary and UnloadVisualStylesLibrary. The second test paints a themed
 * pane and reads back the record and a pixel. The loaded state is global, so both tests unload at
 * their end.
 */
#include "platform/loader/Loader.h"
#include "platform/theme/Theme.h"
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(VisualStyles, FoundByNameOnlyWhileLoaded)
{
    EXPECT_EQ(GetModuleHandle(L"uxtheme.dll"), nullptr);
    EXPECT_EQ(OpenThemeData(nullptr, L"STATUS"), nullptr);

    LoadVisualStylesLibrary();
    HMODULE lib = GetModuleHandle(L"UxTheme.dll");
    ASSERT_NE(lib, nullptr);
    auto open = GetProc<PFN_OpenThemeData>(lib, "OpenThemeData");
    auto draw = GetProc<PFN_DrawThemeBackground>(lib, "DrawThemeBackground");
    ASSERT_TRUE(open && draw);
    EXPECT_EQ(GetProcAddress(lib, "NoSuchFunction"), nullptr);

    // An unknown name in the semicolon list is passed over and case is ignored, so status still
    // opens the STATUS theme.
    HTHEME theme = open(nullptr, L"NOPE;status");
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(open(nullptr, L"nope"), nullptr);

    SetVisualStylesEnabled(false);
    EXPECT_EQ(open(nullptr, L"STATUS"), nullptr);
    SetVisualStylesEnabled(true);

    UnloadVisualStylesLibrary();
    EXPECT_EQ(GetModuleHandle(L"uxtheme.dll"), nullptr);
    // A handle kept from before still answers, but the functions are gone.
    EXPECT_EQ(GetProcAddress(lib, "OpenThemeData"), nullptr);
}

TEST(VisualStyles, DrawsThePaneBackgroundAndRecordsIt)
{
    LoadVisualStylesLibrary();
    WNDCLASS wc;
    wc.lpszClassName = L"ThemedHost";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m != WM_PAINT) return DefWindowProc(h, m, wp, lp);
        PAINTSTRUCT ps;
        HDC hdc = BeginPaint(h, &ps);
        HTHEME t = OpenThemeData(h, L"STATUS");
        RECT r{0, 0, 40, 20};
        DrawThemeBackground(t, hdc, SP_PANE, 0, &r, nullptr);
        CloseThemeData(t);
        // A closed handle is refused and the attempt leaves no record, which is why a single call
        // is expected below.
        EXPECT_EQ(DrawThemeBackground(t, hdc, SP_PANE, 0, &r, nullptr), E_HANDLE);
        EndPaint(h, &ps);
        return 0;
    };
    RegisterClass(&wc);
    HWND w = CreateWindowEx(0, L"ThemedHost", L"", WS_VISIBLE, 0, 0, 40, 20, nullptr, 0, nullptr, nullptr);
    UpdateWindow(w);
    auto rec = GetPaintRecord(w);
    ASSERT_EQ(rec.size(), 1u);
    EXPECT_EQ(rec[0].kind, DrawCall::Theme);
    // The part number goes in the high word.
    EXPECT_EQ(rec[0].flags, static_cast<UINT>(SP_PANE) << 16);
    EXPECT_EQ(GetWindowBitmap(w).At(10, 10) >> 24, 0xffu);
    UnloadVisualStylesLibrary();
}
