// The window facilities the add-on uses, on the system's own user32, comctl32, uxtheme and
// gdi32 (run under wine64 with the display scripts/win32-test.sh starts): a frame window with
// the browser's status bar, its parts as the pane lays itself out in them, simple mode,
// subclassing as the pane does it, the visual style of the status bar, the explorer bar's
// link clicked with real mouse input, icons from pixels, and pictures of real windows.
#include "platform/hyperlink/HyperLink.h"
#include "platform/loader/Loader.h"
#include "platform/theme/Theme.h"
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"
#include "platform/window/Window.h"

#include <gtest/gtest.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const wchar_t* kFrameClass = L"VantroTestFrame";
constexpr int kStatusBarId = 1;
constexpr std::uint32_t kRed = 0xffff0000u, kBlue = 0xff0000ffu, kClear = 0x00000000u;

// Every message waiting for this thread, dispatched.
void Pump()
{
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

// Dispatches messages until done() or, at the latest, after about ten seconds of waiting.
bool PumpUntil(const std::function<bool()>& done)
{
    for (int round = 0; round < 100 && !done(); ++round) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
        Pump();
    }
    return done();
}

// A memory DC on a 32-bit top-down picture filled with one colour, for drawing calls to draw
// into and the test to read back.
class CCanvas {
public:
    CCanvas(int width, int height, std::uint32_t fill) : m_width(width)
    {
        BITMAPINFO info{};
        info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void* bits = nullptr;
        m_dc = CreateCompatibleDC(nullptr);
        m_section = CreateDIBSection(m_dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        m_pixels = static_cast<std::uint32_t*>(bits);
        if (m_section) {
            m_old = SelectObject(m_dc, m_section);
            std::fill(m_pixels, m_pixels + width * height, fill);
        }
    }
    ~CCanvas()
    {
        if (m_old) SelectObject(m_dc, m_old);
        if (m_section) DeleteObject(m_section);
        if (m_dc) DeleteDC(m_dc);
    }
    CCanvas(const CCanvas&) = delete;
    CCanvas& operator=(const CCanvas&) = delete;

    bool Usable() const { return m_dc && m_section; }
    HDC Dc() const { return m_dc; }
    std::uint32_t At(int x, int y) const
    {
        GdiFlush();
        return m_pixels[y * m_width + x];
    }

private:
    int m_width;
    HDC m_dc = nullptr;
    HBITMAP m_section = nullptr;
    HGDIOBJ m_old = nullptr;
    std::uint32_t* m_pixels = nullptr;
};

LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SIZE) {
        // As a browser frame does: the status bar follows the frame's size.
        if (HWND bar = GetDlgItem(hwnd, kStatusBarId)) SendMessage(bar, WM_SIZE, wParam, lParam);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// A visible top-level frame with the browser's status bar at its bottom.
class RealWindow : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display (scripts/win32-test.sh starts one)";
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_BAR_CLASSES};
        ASSERT_TRUE(InitCommonControlsEx(&controls));
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpszClassName = kFrameClass;
            wc.lpfnWndProc = &FrameProc;
            wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
            return RegisterClass(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        m_frame = CreateWindowEx(0, kFrameClass, L"Vantro test", WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 40, 40, 720,
                                 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_frame, nullptr);
        m_statusBar = CreateWindowEx(0, STATUSCLASSNAME, L"", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                     m_frame, reinterpret_cast<HMENU>(kStatusBarId), nullptr, nullptr);
        ASSERT_NE(m_statusBar, nullptr);
        ShowWindow(m_frame, SW_SHOW);
        UpdateWindow(m_frame);
        SetForegroundWindow(m_frame);
        Pump();
    }
    void TearDown() override
    {
        if (m_frame && IsWindow(m_frame)) DestroyWindow(m_frame);
        Pump();
    }

    bool SetParts(const std::vector<int>& edges)
    {
        return SendMessage(m_statusBar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data())) != 0;
    }
    RECT PartRect(int part)
    {
        RECT r{};
        EXPECT_TRUE(SendMessage(m_statusBar, SB_GETRECT, part, reinterpret_cast<LPARAM>(&r)));
        return r;
    }

    HWND m_frame = nullptr;
    HWND m_statusBar = nullptr;
};

using StatusBar = RealWindow;

TEST_F(StatusBar, FindsItsPlaceAtTheFramesBottom)
{
    RECT frame{}, bar{};
    GetClientRect(m_frame, &frame);
    GetWindowRect(m_statusBar, &bar);
    POINT bottomRight{bar.right, bar.bottom};
    ScreenToClient(m_frame, &bottomRight);
    EXPECT_EQ(bottomRight.x, frame.right);
    EXPECT_EQ(bottomRight.y, frame.bottom);
    wchar_t name[64];
    GetClassName(m_statusBar, name, 64);
    EXPECT_STREQ(name, L"msctls_statusbar32");
}

// The browser's window tree as the add-on walks it to its status bar: children in the order
// GetWindow gives them (GW_CHILD, then GW_HWNDNEXT) are in the order they were made, so the
// newest tab is the last "Frame Tab"; class names read back as they were registered.
TEST_F(StatusBar, NewestTabIsTheLastChildOfItsClass)
{
    static const bool registered = [] {
        for (const wchar_t* name : {L"Frame Tab", L"TabWindowClass"}) {
            WNDCLASS wc{};
            wc.lpszClassName = name;
            wc.lpfnWndProc = &DefWindowProc;
            if (!RegisterClass(&wc)) return false;
        }
        return true;
    }();
    ASSERT_TRUE(registered);
    std::vector<HWND> tabs, tabWindows, bars;
    for (int i = 0; i < 3; ++i) {
        tabs.push_back(CreateWindowEx(0, L"Frame Tab", L"", WS_CHILD | WS_VISIBLE, 0, 0, 700, 140, m_frame, nullptr,
                                      nullptr, nullptr));
        tabWindows.push_back(CreateWindowEx(0, L"TabWindowClass", L"", WS_CHILD | WS_VISIBLE, 0, 0, 700, 140,
                                            tabs.back(), nullptr, nullptr, nullptr));
        bars.push_back(CreateWindowEx(0, STATUSCLASSNAME, L"", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, tabWindows.back(),
                                      nullptr, nullptr, nullptr));
    }
    // The frame's children, by class: its own status bar first, then the tabs, oldest first.
    std::vector<std::wstring> classes;
    std::vector<HWND> children;
    for (HWND child = GetWindow(m_frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[260];
        ASSERT_GT(GetClassName(child, name, 260), 0);
        classes.emplace_back(name);
        children.push_back(child);
    }
    EXPECT_EQ(classes, (std::vector<std::wstring>{L"msctls_statusbar32", L"Frame Tab", L"Frame Tab", L"Frame Tab"}));
    EXPECT_EQ(children, (std::vector<HWND>{m_statusBar, tabs[0], tabs[1], tabs[2]}));
    EXPECT_EQ(GetWindow(m_frame, GW_CHILD), m_statusBar);
    EXPECT_EQ(GetWindow(tabs[2], GW_CHILD), tabWindows[2]);
    EXPECT_EQ(GetWindow(tabWindows[2], GW_CHILD), bars[2]);
    EXPECT_EQ(GetParent(bars[2]), tabWindows[2]);
    // A class name cut to the room given, terminated.
    wchar_t cut[6];
    EXPECT_EQ(GetClassName(tabs[0], cut, 6), 5);
    EXPECT_STREQ(cut, L"Frame");
}

// The edges the pane's layout reads back: every part's rectangle ends at its edge (the last
// one, -1, at the bar's right side) and the next one starts after it.
TEST_F(StatusBar, PartsAreSetAndReadBack)
{
    const std::vector<std::vector<int>> cases = {{200, 400, -1}, {100}, {-1}, {50, 120, 180, 240}, {80, 200, 380}};
    RECT client{};
    GetClientRect(m_statusBar, &client);
    for (const auto& edges : cases) {
        SCOPED_TRACE(testing::PrintToString(edges));
        ASSERT_TRUE(SetParts(edges));
        std::vector<int> read(edges.size() + 2, 12345);
        EXPECT_EQ(SendMessage(m_statusBar, SB_GETPARTS, read.size(), reinterpret_cast<LPARAM>(read.data())),
                  static_cast<LRESULT>(edges.size()));
        EXPECT_EQ(std::vector<int>(read.begin(), read.begin() + edges.size()), edges);
        EXPECT_EQ(SendMessage(m_statusBar, SB_GETPARTS, 0, 0), static_cast<LRESULT>(edges.size()));
        int previousRight = 0;
        for (size_t i = 0; i < edges.size(); ++i) {
            RECT r = PartRect(static_cast<int>(i));
            EXPECT_EQ(r.right, edges[i] < 0 ? client.right : edges[i]) << "part " << i;
            EXPECT_GE(r.left, previousRight) << "part " << i;
            EXPECT_LT(r.top, r.bottom);
            EXPECT_LE(r.bottom, client.bottom);
            previousRight = r.right;
        }
        RECT none{};
        EXPECT_FALSE(SendMessage(m_statusBar, SB_GETRECT, edges.size(), reinterpret_cast<LPARAM>(&none)));
    }
}

TEST_F(StatusBar, SimpleModeShowsOnePartAndKeepsTheParts)
{
    const std::vector<int> edges{200, 400, -1};
    ASSERT_TRUE(SetParts(edges));
    SendMessage(m_statusBar, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Done"));
    EXPECT_FALSE(SendMessage(m_statusBar, SB_ISSIMPLE, 0, 0));
    SendMessage(m_statusBar, SB_SIMPLE, TRUE, 0);
    EXPECT_TRUE(SendMessage(m_statusBar, SB_ISSIMPLE, 0, 0));
    SendMessage(m_statusBar, SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>(L"Loading"));
    SendMessage(m_statusBar, SB_SIMPLE, FALSE, 0);
    EXPECT_FALSE(SendMessage(m_statusBar, SB_ISSIMPLE, 0, 0));
    std::vector<int> read(3);
    EXPECT_EQ(SendMessage(m_statusBar, SB_GETPARTS, read.size(), reinterpret_cast<LPARAM>(read.data())), 3);
    EXPECT_EQ(read, edges);
    EXPECT_EQ(PartRect(1).right, 400);
    wchar_t text[32] = {};
    SendMessage(m_statusBar, SB_GETTEXT, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, L"Done");
}

// A subclass procedure put in with SetWindowLongPtr, as the pane subclasses the status bar:
// it sees the control's messages before the control, may change them, and puts the old
// procedure back at WM_NCDESTROY, the window's last message.
struct Subclass {
    static inline WNDPROC previous = nullptr;
    static inline std::vector<UINT> seen;
    static inline bool restored = false;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        seen.push_back(message);
        if (message == SB_SETPARTS && wParam >= 1 && lParam) {
            // Room of 120 pixels on the left of the first part's edge, as the pane makes.
            std::vector<int> edges(reinterpret_cast<const int*>(lParam), reinterpret_cast<const int*>(lParam) + wParam);
            edges[0] -= 120;
            return CallWindowProc(previous, hwnd, message, wParam, reinterpret_cast<LPARAM>(edges.data()));
        }
        if (message == WM_NCDESTROY) {
            LRESULT result = CallWindowProc(previous, hwnd, message, wParam, lParam);
            SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
            restored = true;
            return result;
        }
        return CallWindowProc(previous, hwnd, message, wParam, lParam);
    }
};

TEST_F(StatusBar, SubclassSeesMessagesAndIsRemovedAtNcDestroy)
{
    Subclass::seen.clear();
    Subclass::restored = false;
    Subclass::previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(m_statusBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass::Proc)));
    ASSERT_NE(Subclass::previous, nullptr);
    EXPECT_EQ(GetWindowLongPtr(m_statusBar, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&Subclass::Proc));

    ASSERT_TRUE(SetParts({400, -1}));
    EXPECT_EQ(PartRect(0).right, 280);  // the control got the changed edge
    SendMessage(m_statusBar, SB_SIMPLE, TRUE, 0);
    EXPECT_NE(std::find(Subclass::seen.begin(), Subclass::seen.end(), UINT{SB_SETPARTS}), Subclass::seen.end());
    EXPECT_NE(std::find(Subclass::seen.begin(), Subclass::seen.end(), UINT{SB_SIMPLE}), Subclass::seen.end());

    // Mouse input reaches the subclass in the control's client coordinates.
    SendMessage(m_statusBar, WM_LBUTTONUP, 0, MAKELPARAM(300, 8));
    EXPECT_EQ(Subclass::seen.back(), UINT{WM_LBUTTONUP});

    HWND bar = m_statusBar;
    DestroyWindow(m_frame);
    m_frame = nullptr;
    EXPECT_FALSE(IsWindow(bar));
    EXPECT_TRUE(Subclass::restored);
    ASSERT_GE(Subclass::seen.size(), 2u);
    EXPECT_EQ(Subclass::seen.back(), UINT{WM_NCDESTROY});
    EXPECT_NE(std::find(Subclass::seen.begin(), Subclass::seen.end(), UINT{WM_DESTROY}), Subclass::seen.end());
}

// The pane's way to the visual styles: the library found among the loaded ones, its functions
// by name, the "Status" class opened for a window and a pane drawn.
TEST_F(StatusBar, VisualStyleOfThePaneIsOpenedAndDrawn)
{
    platform::LoadVisualStylesLibrary();
    platform::HMODULE uxtheme = platform::GetModuleHandle(platform::VISUAL_STYLES_LIBRARY);
    ASSERT_NE(uxtheme, nullptr);
    auto open = platform::GetProc<platform::PFN_OpenThemeData>(uxtheme, "OpenThemeData");
    auto draw = platform::GetProc<platform::PFN_DrawThemeBackground>(uxtheme, "DrawThemeBackground");
    auto close = platform::GetProc<platform::PFN_CloseThemeData>(uxtheme, "CloseThemeData");
    ASSERT_TRUE(open && draw && close);
    EXPECT_TRUE(platform::IsThemeActive());
    HTHEME theme = open(m_statusBar, L"Status");
    ASSERT_NE(theme, nullptr);

    // Into a picture filled with a colour no theme uses, a pane narrower than the picture:
    // the style draws the pane's separator, and nothing outside the pane.
    constexpr int kWidth = 140, kHeight = 22, kLeft = 10, kRight = 130;
    constexpr std::uint32_t kUnused = 0x00ff00ffu;
    CCanvas canvas(kWidth, kHeight, kUnused);
    ASSERT_TRUE(canvas.Usable());
    RECT r{kLeft, 0, kRight, kHeight};
    EXPECT_EQ(draw(theme, canvas.Dc(), SP_PANE, 0, &r, nullptr), S_OK);
    int inside = 0, outside = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (canvas.At(x, y) != kUnused) ++(x >= kLeft && x < kRight ? inside : outside);
    EXPECT_GT(inside, 0) << "nothing of the pane was drawn";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(close(theme), S_OK);
    platform::UnloadVisualStylesLibrary();
}

// 16 by 16: red with a clear column on the left.
std::vector<std::uint32_t> IconPixels()
{
    std::vector<std::uint32_t> pixels(16 * 16, kRed);
    for (int y = 0; y < 16; ++y) pixels[y * 16] = kClear;
    return pixels;
}

TEST(Icons, FromPixelsKeepTheirSizeAndAlpha)
{
    EXPECT_EQ(platform::CreateIconFromPixels(0, 16, IconPixels().data()), nullptr);
    EXPECT_EQ(platform::CreateIconFromPixels(16, 16, nullptr), nullptr);
    HICON icon = platform::CreateIconFromPixels(16, 16, IconPixels().data());
    ASSERT_NE(icon, nullptr);
    SIZE size{};
    ASSERT_TRUE(platform::GetIconSize(icon, &size));
    EXPECT_EQ(size.cx, 16);
    EXPECT_EQ(size.cy, 16);

    CCanvas canvas(16, 16, 0x00808080u);
    ASSERT_TRUE(canvas.Usable());
    ASSERT_TRUE(DrawIconEx(canvas.Dc(), 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL));
    EXPECT_EQ(canvas.At(8, 5) & 0xffffff, 0xff0000u) << "opaque pixels show the icon";
    EXPECT_EQ(canvas.At(0, 5) & 0xffffff, 0x808080u) << "clear pixels show what is below";
    EXPECT_TRUE(DestroyIcon(icon));
    EXPECT_FALSE(platform::GetIconSize(nullptr, &size));
}

// The explorer bar's link, clicked with the mouse as a user would.
class LinkParent : public RealWindow {
protected:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_COMMAND) commands.push_back({wParam, lParam});
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    static inline std::vector<std::pair<WPARAM, LPARAM>> commands;

    void SetUp() override
    {
        RealWindow::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        commands.clear();
        static const bool registered = [] {
            WNDCLASS wc{};
            wc.lpszClassName = L"VantroTestBar";
            wc.lpfnWndProc = &LinkParent::Proc;
            wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
            return RegisterClass(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        m_bar = CreateWindowEx(0, L"VantroTestBar", L"", WS_CHILD | WS_VISIBLE, 0, 0, 700, 27, m_frame, nullptr,
                               nullptr, nullptr);
        ASSERT_NE(m_bar, nullptr);
        ASSERT_NE(m_link.Create(m_bar, RECT{30, 7, 330, 28}, WS_CHILD | WS_VISIBLE, kLinkId,
                                platform::HLINK_COMMANDBUTTON),
                  nullptr);
        SendMessage(m_link.Window(), WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), TRUE);
        m_link.SetLabel(L"Back to the offers for Teapot");
        UpdateWindow(m_frame);
        Pump();
    }

    // Moves the mouse to the point (in the bar's client coordinates) and presses and releases
    // the left button there, through the system's input queue. Each event carries its point,
    // so clicks sent one after another cannot take each other's places.
    void ClickAt(int x, int y)
    {
        POINT p{x, y};
        ClientToScreen(m_bar, &p);
        const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
        INPUT inputs[3] = {};
        const DWORD flags[3] = {MOUSEEVENTF_MOVE, MOUSEEVENTF_LEFTDOWN, MOUSEEVENTF_LEFTUP};
        for (int i = 0; i < 3; ++i) {
            inputs[i].type = INPUT_MOUSE;
            inputs[i].mi.dx = MulDiv(p.x, 65535, width - 1);
            inputs[i].mi.dy = MulDiv(p.y, 65535, height - 1);
            inputs[i].mi.dwFlags = flags[i] | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
        }
        ASSERT_EQ(SendInput(3, inputs, sizeof(INPUT)), 3u);
    }

    static constexpr int kLinkId = 202;
    HWND m_bar = nullptr;
    platform::CHyperLink m_link;
};

TEST_F(LinkParent, ClickOnTheLinkCommandsItsParent)
{
    ClickAt(60, 14);
    ASSERT_TRUE(PumpUntil([] { return !commands.empty(); })) << "no WM_COMMAND after the click";
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].first), kLinkId);
    EXPECT_EQ(HIWORD(commands[0].first), 0u);
    EXPECT_EQ(reinterpret_cast<HWND>(commands[0].second), m_link.Window());
    EXPECT_EQ(GetDlgCtrlID(m_link.Window()), kLinkId);
}

TEST_F(LinkParent, ClickBesideTheLinkCommandsNothing)
{
    ClickAt(500, 14);
    ClickAt(10, 14);
    // A click on the link afterwards shows that the input before it has all been delivered.
    ClickAt(60, 14);
    ASSERT_TRUE(PumpUntil([] { return !commands.empty(); }));
    EXPECT_EQ(commands.size(), 1u);
}

TEST_F(LinkParent, LabelIsDrawnInTheLinkColour)
{
    platform::Bitmap picture = platform::RenderWindowTree(m_bar);
    ASSERT_EQ(picture.width, 700);
    ASSERT_EQ(picture.height, 27);
    auto blueIn = [&](int left, int right) {
        int count = 0;
        for (int y = 7; y < 27; ++y)
            for (int x = left; x < right; ++x) count += picture.At(x, y) == kBlue;
        return count;
    };
    EXPECT_GT(blueIn(30, 330), 50) << "the label and its underline";
    EXPECT_EQ(blueIn(0, 30), 0);
    EXPECT_EQ(blueIn(340, 700), 0);
}

// A pane drawn into the real status bar as the add-on draws its own: the "Status" pane
// background, the logo and the text. The picture is taken from the screen and written as PNG.
struct PaneLook {
    static inline WNDPROC previous = nullptr;
    static inline HICON icon = nullptr;
    static inline HTHEME theme = nullptr;

    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message != WM_PAINT) return CallWindowProc(previous, hwnd, message, wParam, lParam);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT rc;
        GetClientRect(hwnd, &rc);
        if (theme)
            DrawThemeBackground(theme, dc, SP_PANE, 0, &rc, nullptr);
        else
            FillRect(dc, &rc, GetSysColorBrush(COLOR_BTNFACE));
        SetBkMode(dc, TRANSPARENT);
        HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessage(hwnd, WM_GETFONT, 0, 0)));
        DrawIconEx(dc, rc.left, (rc.bottom - rc.top - 16) / 2, icon, 16, 16, 0, nullptr, DI_NORMAL);
        rc.left += 16;
        DrawText(dc, L"Prices found", -1, &rc, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
        SelectObject(dc, oldFont);
        EndPaint(hwnd, &ps);
        return 0;
    }
};

TEST_F(StatusBar, PictureOfThePaneInTheStatusBar)
{
    platform::LoadVisualStylesLibrary();
    ASSERT_TRUE(SetParts({280, 480, -1}));
    SendMessage(m_statusBar, SB_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Done"));
    RECT part = PartRect(2);
    HWND pane = CreateWindowEx(0, L"static", L"", WS_CHILD | WS_VISIBLE, part.right - 120, part.top, 120,
                               part.bottom - part.top, m_statusBar, reinterpret_cast<HMENU>(333), nullptr, nullptr);
    ASSERT_NE(pane, nullptr);
    SendMessage(pane, WM_SETFONT, SendMessage(m_statusBar, WM_GETFONT, 0, 0), TRUE);
    PaneLook::icon = platform::CreateIconFromPixels(16, 16, IconPixels().data());
    PaneLook::theme = OpenThemeData(pane, L"STATUS");
    PaneLook::previous = reinterpret_cast<WNDPROC>(
        SetWindowLongPtr(pane, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&PaneLook::Proc)));
    InvalidateRect(pane, nullptr, TRUE);

    platform::Bitmap picture = platform::RenderWindowTree(m_frame);
    RECT frame{};
    GetClientRect(m_frame, &frame);
    ASSERT_EQ(picture.width, frame.right);
    ASSERT_EQ(picture.height, frame.bottom);
    // The icon's red where the pane put it, in frame coordinates; its clear column shows the
    // pane's background.
    POINT iconAt{part.right - 120, part.top + (part.bottom - part.top - 16) / 2};
    MapWindowPoints(m_statusBar, m_frame, &iconAt, 1);
    EXPECT_EQ(picture.At(iconAt.x + 8, iconAt.y + 8), kRed);
    EXPECT_NE(picture.At(iconAt.x, iconAt.y + 8), kRed);
    // The text: dark pixels right of the icon.
    int dark = 0;
    for (int y = iconAt.y; y < iconAt.y + 16; ++y)
        for (int x = iconAt.x + 16; x < iconAt.x + 120; ++x) dark += (picture.At(x, y) & 0xffffff) < 0x404040;
    EXPECT_GT(dark, 30) << "no text in the pane";

    // Beside the test, in the build folder, for a person to look at.
    const fs::path file = fs::current_path() / "statusbar-pane.png";
    fs::remove(file);
    ASSERT_TRUE(platform::WriteWindowTreePng(m_frame, file.string()));
    std::ifstream in(file, std::ios::binary);
    std::string head(8, '\0');
    in.read(head.data(), 8);
    EXPECT_EQ(head, std::string("\x89PNG\r\n\x1a\n", 8));
    EXPECT_GT(fs::file_size(file), 1000u);

    if (PaneLook::theme) CloseThemeData(PaneLook::theme);
    DestroyIcon(PaneLook::icon);
    platform::UnloadVisualStylesLibrary();
}

// The file read back by the system's own PNG decoder, as 0xAARRGGBB pixels.
platform::Bitmap ReadBack(const fs::path& file)
{
    using Microsoft::WRL::ComPtr;
    platform::Bitmap out;
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) return out;
    {
        ComPtr<IWICImagingFactory> factory;
        ComPtr<IWICBitmapDecoder> decoder;
        ComPtr<IWICBitmapFrameDecode> frame;
        ComPtr<IWICFormatConverter> converter;
        UINT width = 0, height = 0;
        if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                       IID_PPV_ARGS(&factory))) &&
            SUCCEEDED(factory->CreateDecoderFromFilename(file.wstring().c_str(), nullptr, GENERIC_READ,
                                                         WICDecodeMetadataCacheOnDemand, &decoder)) &&
            SUCCEEDED(decoder->GetFrame(0, &frame)) && SUCCEEDED(factory->CreateFormatConverter(&converter)) &&
            SUCCEEDED(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                            nullptr, 0, WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(converter->GetSize(&width, &height))) {
            platform::Bitmap pixels(static_cast<int>(width), static_cast<int>(height));
            if (SUCCEEDED(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                                reinterpret_cast<BYTE*>(pixels.pixels.data()))))
                out = std::move(pixels);
        }
    }
    CoUninitialize();
    return out;
}

TEST(Pictures, WrittenPixelsReadBackAsTheyWere)
{
    platform::Bitmap picture(3, 2);
    picture.pixels = {kRed, 0xff00ff00u, kBlue, 0x80123456u, 0xffffffffu, kClear};
    const fs::path file = fs::temp_directory_path() / "vantro-pixels.png";
    fs::remove(file);
    ASSERT_TRUE(platform::WritePng(picture, file.string()));
    platform::Bitmap back = ReadBack(file);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.pixels, picture.pixels);
    fs::remove(file);
}

TEST(Pictures, WritingFailsCleanly)
{
    platform::Bitmap empty;
    const fs::path folder = fs::temp_directory_path() / "vantro-no-such-folder";
    fs::remove_all(folder);
    EXPECT_FALSE(platform::WritePng(empty, (fs::temp_directory_path() / "vantro-empty.png").string()));
    EXPECT_FALSE(platform::WritePng(platform::Bitmap(4, 4, kRed), (folder / "x.png").string()));
    EXPECT_FALSE(fs::exists(folder));
    platform::Bitmap broken(4, 4, kRed);
    broken.pixels.resize(3);
    EXPECT_FALSE(platform::WritePng(broken, (fs::temp_directory_path() / "vantro-broken.png").string()));
    EXPECT_TRUE(platform::RenderWindowTree(nullptr).pixels.empty());
    EXPECT_FALSE(platform::WriteWindowTreePng(nullptr, (fs::temp_directory_path() / "vantro-none.png").string()));
}

}  // namespace
