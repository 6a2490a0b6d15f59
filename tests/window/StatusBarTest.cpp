/*
 * Drives the status bar control through its messages and its window rectangle. Frame makes a 640
 * by 480 parent whose procedure hands WM_SIZE on to the bar, and the tests create the bar as its
 * child with an empty rectangle, leaving it to place itself. One test resizes the parent; the
 * other reads part rectangles, simple mode, font and text back.
 */
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

HWND Frame()
{
    WNDCLASS wc;
    wc.lpszClassName = L"SbFrame";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // The bar learns of a new parent size only from this forwarded message. The frame also
        // gets WM_SIZE during its own creation, before it has a child, hence the test for null.
        if (m == WM_SIZE)
            if (HWND sb = FindWindowEx(h, nullptr, STATUSCLASSNAME, nullptr)) SendMessage(sb, WM_SIZE, wp, lp);
        return DefWindowProc(h, m, wp, lp);
    };
    RegisterClass(&wc);
    return CreateWindowEx(0, L"SbFrame", L"", WS_VISIBLE, 0, 0, 640, 480, nullptr, 0, nullptr, nullptr);
}

}  // namespace

TEST(StatusBar, SitsAtTheBottomAndFollowsItsParent)
{
    HWND frame = Frame();
    HWND sb = CreateWindowEx(0, STATUSCLASSNAME, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    ASSERT_TRUE(sb);
    RECT r;
    GetWindowRect(sb, &r);
    EXPECT_EQ(r.top, 480 - STATUSBAR_HEIGHT);
    EXPECT_EQ(r.right, 640);
    MoveWindow(frame, 0, 0, 800, 500, true);
    GetWindowRect(sb, &r);
    EXPECT_EQ(r.top, 500 - STATUSBAR_HEIGHT);
    EXPECT_EQ(r.right, 800);
}

TEST(StatusBar, PartsRectanglesSimpleModeAndFont)
{
    HWND frame = Frame();
    HWND sb = CreateWindowEx(0, STATUSCLASSNAME, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    RECT r;
    ASSERT_EQ(SendMessage(sb, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 640);

    // Right edges of the three parts in client coordinates; -1 stretches the last one to the end
    // of the bar, here 640.
    int edges[] = {300, 400, -1};
    EXPECT_EQ(SendMessage(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)), 1);
    struct Case {
        int part, left, right;
    } cases[] = {{0, 0, 300}, {1, 300, 400}, {2, 400, 640}};
    for (auto c : cases) {
        ASSERT_EQ(SendMessage(sb, SB_GETRECT, c.part, reinterpret_cast<LPARAM>(&r)), 1) << c.part;
        EXPECT_EQ(r.left, c.left) << c.part;
        EXPECT_EQ(r.right, c.right) << c.part;
        EXPECT_EQ(r.top, 2);
        EXPECT_EQ(r.bottom, STATUSBAR_HEIGHT);
    }
    EXPECT_EQ(SendMessage(sb, SB_GETRECT, 3, reinterpret_cast<LPARAM>(&r)), 0);
    // Both calls are refused, for a count of 0 and for a null array, and must leave the three
    // parts as they were, which SB_GETPARTS confirms.
    EXPECT_EQ(SendMessage(sb, SB_SETPARTS, 0, reinterpret_cast<LPARAM>(edges)), 0);
    EXPECT_EQ(SendMessage(sb, SB_SETPARTS, 2, 0), 0);
    int got[3] = {};
    EXPECT_EQ(SendMessage(sb, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(got)), 3);
    EXPECT_EQ(got[1], 400);

    SendMessage(sb, SB_SIMPLE, 1, 0);
    EXPECT_EQ(SendMessage(sb, SB_ISSIMPLE, 0, 0), 1);
    SendMessage(sb, SB_SIMPLE, 0, 0);
    EXPECT_EQ(SendMessage(sb, SB_ISSIMPLE, 0, 0), 0);

    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessage(sb, WM_GETFONT, 0, 0)), GetStockObject(DEFAULT_GUI_FONT));
    HFONT big = CreateFont(-22, FW_BOLD, false, false, L"Tahoma");
    SendMessage(sb, WM_SETFONT, reinterpret_cast<WPARAM>(big), 0);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(sb, WM_GETFONT, 0, 0)), big);

    SendMessage(sb, SB_SETTEXTW, 1, reinterpret_cast<LPARAM>(L"Done"));
    wchar_t buf[16];
    EXPECT_EQ(SendMessage(sb, SB_GETTEXTW, 1, reinterpret_cast<LPARAM>(buf)), 4);
    EXPECT_STREQ(buf, L"Done");
}
