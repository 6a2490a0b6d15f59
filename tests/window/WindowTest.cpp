/*
 * Checks how windows behave apart from their pixels: child order, creation, message order,
 * subclassing, paint requests, threads and the mouse. Window procedures are plain function
 * pointers without captures, so what they observe goes into globals or static locals that the test
 * body reads afterwards. The threaded tests create the window on an owner thread, publish its
 * handle once that thread has a message queue, drive it from the test thread, and end the loop
 * before joining.
 */
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

using namespace platform;

namespace {

// Messages in the order RecordingProc received them; cleared before a step so that the whole list
// can be compared.
std::vector<UINT> g_seen;
std::vector<LPARAM> g_placements;  // lParam of WM_SIZE and WM_MOVE

LRESULT RecordingProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    g_seen.push_back(msg);
    if (msg == WM_SIZE || msg == WM_MOVE) g_placements.push_back(lp);
    return DefWindowProc(hwnd, msg, wp, lp);
}

void RegisterTestClass(const wchar_t* name, WNDPROC proc = DefWindowProc)
{
    WNDCLASS wc;
    wc.lpszClassName = name;
    wc.lpfnWndProc = proc;
    RegisterClass(&wc);
}

// Placed at the origin, so frame coordinates equal screen coordinates. The window is left to the
// caller to destroy.
HWND Frame(int w = 800, int h = 600)
{
    RegisterTestClass(L"TestFrame");
    return CreateWindowEx(0, L"TestFrame", L"frame", WS_VISIBLE, 0, 0, w, h, nullptr, 0, nullptr, nullptr);
}

}  // namespace

TEST(WindowTree, ChildOrderClassNamesAndSearch)
{
    HWND frame = Frame();
    RegisterTestClass(L"Frame Tab");
    // For a child window the menu argument carries its id, the number GetDlgItem looks up below.
    HWND a = CreateWindowEx(0, L"Frame Tab", L"a", WS_CHILD, 0, 0, 10, 10, frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND b = CreateWindowEx(0, L"static", L"b", WS_CHILD, 0, 0, 10, 10, frame, reinterpret_cast<HMENU>(2), nullptr, nullptr);
    HWND c = CreateWindowEx(0, L"frame tab", L"c", WS_CHILD, 0, 0, 10, 10, frame, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    ASSERT_TRUE(a && b && c);

    // Creation order is child order, topmost first.
    EXPECT_EQ(GetChildWindows(frame), (std::vector<HWND>{a, b, c}));
    EXPECT_EQ(GetWindow(frame, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(c, GW_HWNDPREV), b);

    // Class names keep the registered spelling, whatever spelling created the window.
    EXPECT_EQ(GetClassName(c), L"Frame Tab");
    EXPECT_EQ(GetClassName(b), L"Static");
    wchar_t small[4];
    // Four characters of room hold three letters and the terminator, and the returned count leaves
    // the terminator out.
    EXPECT_EQ(GetClassName(a, small, 4), 3);
    EXPECT_STREQ(small, L"Fra");

    EXPECT_EQ(FindWindowEx(frame, nullptr, L"Frame Tab", nullptr), a);
    // The search starts after the given sibling, so a itself is skipped, b has another class, and
    // c is found.
    EXPECT_EQ(FindWindowEx(frame, a, L"Frame Tab", nullptr), c);
    EXPECT_EQ(FindWindowEx(frame, c, L"Frame Tab", nullptr), nullptr);
    EXPECT_EQ(GetDlgItem(frame, 2), b);
    EXPECT_EQ(GetParent(b), frame);

    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetChildWindows(frame), (std::vector<HWND>{c, a, b}));

    DestroyWindow(frame);
    EXPECT_FALSE(IsWindow(frame));
    EXPECT_FALSE(IsWindow(b));
}

TEST(WindowTree, CreationFailures)
{
    HWND frame = Frame();
    EXPECT_EQ(CreateWindowEx(0, L"NoSuchClass", L"", WS_CHILD, 0, 0, 1, 1, frame, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(CreateWindowEx(0, L"Static", L"", WS_CHILD, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr), nullptr);
    HWND gone = CreateWindowEx(0, L"Static", L"", WS_CHILD, 0, 0, 1, 1, frame, 0, nullptr, nullptr);
    // The dead handle is then used both as a parent, which is refused, and as a message target,
    // which answers 0.
    DestroyWindow(gone);
    EXPECT_EQ(CreateWindowEx(0, L"Static", L"", WS_CHILD, 0, 0, 1, 1, gone, 0, nullptr, nullptr), nullptr);
    EXPECT_EQ(SendMessage(gone, WM_GETTEXTLENGTH, 0, 0), 0);
}

TEST(WindowProc, SubclassChainAndMessagesOfLife)
{
    RegisterTestClass(L"Recording", RecordingProc);
    g_seen.clear();
    g_placements.clear();
    HWND w = CreateWindowEx(0, L"Recording", L"hello", WS_VISIBLE, 3, 4, 50, 20, nullptr, 0, nullptr, nullptr);
    ASSERT_TRUE(w);
    // WM_PAINT is absent although the window is visible: creation only marks it for painting. Size
    // comes before move here, while MoveWindow below sends them the other way round.
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE}));
    EXPECT_EQ(g_placements, (std::vector<LPARAM>{MAKELPARAM(50, 20), MAKELPARAM(3, 4)}));

    static WNDPROC previous = nullptr;
    static int intercepted = 0;
    // SetWindowLongPtr returns the procedure it replaced, which the new one needs for forwarding.
    // The plus sign turns the lambda into a function pointer, since reinterpret_cast cannot
    // convert the lambda object.
    previous = reinterpret_cast<WNDPROC>(SetWindowLongPtr(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(
        +[](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
            if (m == WM_USER + 1) {
                ++intercepted;
                return 42;
            }
            return CallWindowProc(previous, h, m, wp, lp);
        })));
    EXPECT_EQ(previous, &RecordingProc);
    EXPECT_EQ(SendMessage(w, WM_USER + 1, 0, 0), 42);
    EXPECT_EQ(intercepted, 1);
    EXPECT_EQ(GetWindowText(w), L"hello");  // reaches the class procedure through the chain

    g_seen.clear();
    MoveWindow(w, 5, 6, 70, 20, true);
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_MOVE, WM_SIZE}));
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 75);

    g_seen.clear();
    DestroyWindow(w);
    EXPECT_EQ(g_seen, (std::vector<UINT>{WM_DESTROY, WM_NCDESTROY}));
}

TEST(WindowPaint, InvalidateUpdateAndVisibility)
{
    static int paints = 0;
    paints = 0;
    RegisterTestClass(L"Counting", [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        // DefWindowProc must still see WM_PAINT, since it validates the window; otherwise the
        // second UpdateWindow would paint again.
        if (m == WM_PAINT) ++paints;
        return DefWindowProc(h, m, wp, lp);
    });
    HWND frame = Frame(100, 100);
    HWND w = CreateWindowEx(0, L"Counting", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, frame, 0, nullptr, nullptr);
    UpdateWindow(w);
    EXPECT_EQ(paints, 1);
    UpdateWindow(w);
    EXPECT_EQ(paints, 1);  // nothing to paint
    // Invalidated while visible, then hidden through its parent: the paint is held back, not lost,
    // and runs once after the frame is shown again.
    InvalidateRect(w, nullptr, false);
    ShowWindow(frame, SW_HIDE);
    UpdateWindow(w);
    EXPECT_EQ(paints, 1);  // a hidden ancestor hides the window
    EXPECT_FALSE(IsWindowVisible(w));
    ShowWindow(frame, SW_SHOW);
    UpdateWindow(w);
    EXPECT_EQ(paints, 2);
}

TEST(WindowThreads, SendFromAnotherThreadRunsOnTheOwnersLoop)
{
    static std::atomic<std::thread::id> ranOn;
    RegisterTestClass(L"Threaded", [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_USER + 7) {
            ranOn = std::this_thread::get_id();
            return static_cast<LRESULT>(wp * 2);
        }
        return DefWindowProc(h, m, wp, lp);
    });
    std::atomic<HWND> window{nullptr};
    std::thread owner([&] {
        HWND w = CreateWindowEx(0, L"Threaded", L"", 0, 0, 0, 1, 1, nullptr, 0, nullptr, nullptr);
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread now runs a loop
        // Published only after PeekMessage, so the test thread never sends to a thread without a
        // queue.
        window = w;
        while (GetMessage(&msg, nullptr, 0, 0)) {
            // Handled in the loop because DestroyWindow must run on the thread that owns the
            // window; PostQuitMessage then makes GetMessage return 0 and ends the loop.
            if (msg.message == WM_CLOSE) {
                DestroyWindow(msg.hwnd);
                PostQuitMessage(0);
                continue;
            }
            DispatchMessage(&msg);
        }
    });
    while (!window) std::this_thread::yield();
    // SendMessage waits for the owner's loop to run the procedure, so ranOn is already set when it
    // returns.
    EXPECT_EQ(SendMessage(window, WM_USER + 7, 21, 0), 42);
    // Read before join, after which the thread object no longer has an id.
    EXPECT_EQ(ranOn.load(), owner.get_id());
    PostMessage(window, WM_CLOSE, 0, 0);
    owner.join();
    EXPECT_FALSE(IsWindow(window));
}

TEST(WindowMouse, StaticLetsTheMouseThroughToItsParent)
{
    static std::vector<std::pair<UINT, LPARAM>> got;
    got.clear();
    RegisterTestClass(L"MouseParent", [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == WM_LBUTTONUP || m == WM_SETCURSOR) got.push_back({m, lp});
        if (m == WM_SETCURSOR) {
            SetCursor(LoadCursor(nullptr, IDC_HAND));
            // A nonzero result stops further cursor handling, so the hand stays.
            return 1;
        }
        return DefWindowProc(h, m, wp, lp);
    });
    HWND frame = Frame(200, 100);
    HWND parent = CreateWindowEx(0, L"MouseParent", L"", WS_CHILD | WS_VISIBLE, 10, 10, 100, 50, frame, 0, nullptr, nullptr);
    HWND label = CreateWindowEx(0, L"Static", L"x", WS_CHILD | WS_VISIBLE, 20, 5, 30, 20, parent, 0, nullptr, nullptr);
    HWND notify = CreateWindowEx(0, L"Static", L"y", WS_CHILD | WS_VISIBLE | SS_NOTIFY, 60, 5, 30, 20, parent, 0, nullptr, nullptr);
    ASSERT_TRUE(label && notify);

    // The point is (25, 10) in parent, inside label, which spans x 20 to 49 and y 5 to 24; label
    // passes it on.
    EXPECT_EQ(SimulateMouse(frame, 35, 20, WM_LBUTTONUP), parent);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].first, WM_SETCURSOR);
    EXPECT_EQ(HIWORD(got[0].second), WM_LBUTTONUP);
    EXPECT_EQ(GET_X_LPARAM(got[1].second), 25);  // parent's client coordinates
    EXPECT_EQ(GET_Y_LPARAM(got[1].second), 10);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_HAND));
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 35);

    // A static with SS_NOTIFY takes the mouse; its default cursor handling asks the parent first.
    got.clear();
    // (75, 20) is (65, 10) in parent, inside notify. parent records only button releases and
    // cursor requests, so the single entry is the question passed up by notify.
    EXPECT_EQ(SimulateMouse(frame, 75, 20, WM_MOUSEMOVE), notify);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].first, WM_SETCURSOR);
}

TEST(WindowMouse, StandardCursorsAreNamedByNumber)
{
    // These names are small numbers cast to pointers, so they must not be read as text.
    const std::vector<const wchar_t*> standard{IDC_ARROW, IDC_IBEAM, IDC_WAIT, IDC_HAND};
    std::vector<HCURSOR> loaded;
    for (const wchar_t* name : standard) {
        HCURSOR cursor = LoadCursor(nullptr, name);
        EXPECT_NE(cursor, nullptr);
        EXPECT_EQ(LoadCursor(nullptr, name), cursor);  // the same shared cursor every time
        EXPECT_EQ(std::count(loaded.begin(), loaded.end(), cursor), 0);
        loaded.push_back(cursor);
    }
    // Not standard cursors: another number, a name as text, a module's own cursor.
    EXPECT_EQ(LoadCursor(nullptr, MAKEINTRESOURCE(32500)), nullptr);
    EXPECT_EQ(LoadCursor(nullptr, L"IDC_HAND"), nullptr);
    EXPECT_EQ(LoadCursor(reinterpret_cast<HINSTANCE>(0x1000), IDC_ARROW), nullptr);
}

TEST(WindowThreads, LoopPaintsWhatAnotherThreadInvalidates)
{
    static std::atomic<int> paints{0};
    static std::promise<void>* painted = nullptr;
    paints = 0;
    // Lives on this stack while the owner thread uses it through painted, so the join must come
    // before the end of the test.
    std::promise<void> done;
    painted = &done;
    // Counted once the paint is over: an invalidation that comes while the first paint has not
    // yet validated its region is swallowed by that paint, on Windows too.
    RegisterTestClass(L"LoopPainted", [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        LRESULT result = DefWindowProc(h, m, wp, lp);
        // Equality, not at least: a third paint must not call set_value again, which would throw.
        if (m == WM_PAINT && ++paints == 2) painted->set_value();
        return result;
    });
    std::promise<HWND> created;
    std::thread owner([&] {
        HWND w = CreateWindowEx(0, L"LoopPainted", L"", WS_VISIBLE, 0, 0, 5, 5, nullptr, 0, nullptr, nullptr);
        MSG msg;
        PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
        created.set_value(w);
        while (GetMessage(&msg, nullptr, 0, 0)) DispatchMessage(&msg);
        // Runs here because only the owning thread may destroy the window; WM_QUIT has ended the
        // loop.
        DestroyWindow(w);
    });
    HWND w = created.get_future().get();
    // The first paint comes from the creation; wait until the loop has nothing left.
    while (paints.load() < 1) std::this_thread::yield();
    InvalidateRect(w, nullptr, false);
    auto f = done.get_future();
    EXPECT_EQ(f.wait_for(std::chrono::seconds(30)), std::future_status::ready);  // a hang guard only
    PostMessage(w, WM_QUIT, 0, 0);
    owner.join();
}
