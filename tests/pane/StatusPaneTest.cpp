/*
 * Checks the pane that CreateStatusPane puts into a browser's status bar: where it goes, how it is
 * laid out and drawn, what clicks and mouse moves do, and how long it lives. Attach builds a fake
 * window tree, puts a recording procedure on the status bar and then creates the pane, whose
 * subclass therefore runs before the recorder. The tests send messages to the bar or call
 * SetPageState, then read the recorded edges, the window rectangles, the paint record and the tabs
 * the fake browser opened. The pane has no width until SB_SETPARTS has passed through the
 * subclass, so tests that aim the mouse at it call SetParts first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <thread>

#include "addon/catalogue/CatalogueImport.h"
#include "addon/core/Module.h"
#include "addon/core/ModuleResources.h"
#include "tests/pane/PaneFixture.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

using namespace platform;
using namespace vantro;
using namespace vantro::test;
using platform::browser::fake::CFakeBrowser;

namespace {

// What the status bar's own procedure receives once the pane has subclassed it.
std::vector<int> g_partsReceived;
// The procedure the status bar had before the recorder. Attach stores it, and the recorder hands
// its messages on to it.
WNDPROC g_statusProc = nullptr;

// Stands between the pane's subclass and the control, so it sees the edges after the subclass has
// changed them. For SB_SETPARTS wp is the number of edges and lp the array; with a null lp nothing
// is copied and the last recording stays.
LRESULT RecordingStatusProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp)
{
    if (msg == SB_SETPARTS && lp) {
        const int* edges = reinterpret_cast<const int*>(lp);
        g_partsReceived.assign(edges, edges + wp);
    }
    return CallWindowProc(g_statusProc, hwnd, msg, wp, lp);
}

// Members are destroyed in reverse order, so the browser pointer, the helper and the tree go
// before the environment. TearDown runs earlier still, while they all exist.
struct PaneTest : ::testing::Test {
    TestEnvironment environment;  // the settings a click reads
    BrowserTree tree;
    CHelperHolder helper;
    CComPtr<CFakeBrowser> browser;
    HWND pane = nullptr;

    // An attachment starts the catalogue refresh on threads of its own: they end before the
    // environment they write into goes, and before the process ends under them.
    void TearDown() override { EXPECT_TRUE(WaitUntil([] { return RunningCatalogueDownloads() == 0; })); }

    // A pane click with coupons on the page opens the deals page in a new tab.
    size_t Clicks() const { return browser ? browser->openedTabs.size() : 0; }

    // The order counts. The recorder goes in first, so that CreateStatusPane finds it as the bar's
    // previous procedure, and the helper needs its browser by then because the frame window is
    // reached through it. If no pane is made, the member is null, which tests check before using
    // it.
    void Attach(BrowserVersion version = BrowserVersion::IE8)
    {
        tree = MakeTree(version);
        g_statusProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtr(tree.statusBar, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordingStatusProc)));
        browser = UseBrowserWindow(*helper, tree.frame);
        CreateStatusPane(*helper);
        pane = helper->m_hWndPane;
    }

    // Each number is the right edge of a part in the bar's client pixels, and -1 runs to the bar's
    // right side. The vector is a copy that lives until SendMessage returns, so callers can pass a
    // braced list.
    void SetParts(std::vector<int> edges)
    {
        SendMessage(tree.statusBar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
    }

    // GetWindowRect answers in screen coordinates, so the bar's corner is subtracted: a pane at
    // 480 in a bar at 100 gives 380. The result does not depend on where the frame stands.
    RECT PaneRectInStatusBar()
    {
        RECT pr, sr;
        GetWindowRect(pane, &pr);
        GetWindowRect(tree.statusBar, &sr);
        return RECT{pr.left - sr.left, pr.top - sr.top, pr.right - sr.left, pr.bottom - sr.top};
    }

    // UpdateWindow paints at once, without a message loop. Because the background is erased too,
    // the record begins with the erasing and not with the pane's own drawing.
    std::vector<DrawCall> Paint()
    {
        InvalidateRect(pane, nullptr, true);
        UpdateWindow(pane);
        return GetPaintRecord(pane);
    }

    // Gives the first call of that kind, or null if there is none. The pointer leads into the
    // record passed in, so that vector has to outlive it.
    static const DrawCall* Find(const std::vector<DrawCall>& rec, DrawCall::Kind kind)
    {
        for (const auto& c : rec)
            if (c.kind == kind) return &c;
        return nullptr;
    }
};

}  // namespace

TEST_F(PaneTest, CreatedInTheTabsStatusBarOfEachBrowserVersion)
{
    // The lines logged follow the levels of the tree. IE8 has a Frame Tab and a TabWindowClass
    // below it, so both are logged; IE7 has only the second, and IE6 has neither.
    struct Case {
        BrowserVersion version;
        std::vector<std::wstring> logged, notLogged;
    } cases[] = {
        {BrowserVersion::IE6, {}, {L"Frame Tab Found"}},
        {BrowserVersion::IE7, {L"Frame Tab Found (IE7 or IE8) "}, {L"Frame Tab Found (IE8)"}},
        {BrowserVersion::IE8, {L"Frame Tab Found (IE8) ", L"Frame Tab Found (IE7 or IE8) "}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.version));
        CLogCapture log;
        // Releases the helper of the round before, so the pane of this round belongs to a new one.
        // The new log capture likewise holds only this round's lines.
        helper.Renew();
        Attach(c.version);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(GetParent(pane), tree.statusBar);
        EXPECT_EQ(GetClassName(pane), L"Static");
        EXPECT_EQ(GetDlgCtrlID(pane), kPaneControlId);
        EXPECT_TRUE(IsWindowVisible(pane));
        RECT r;
        GetClientRect(pane, &r);
        EXPECT_EQ(r.right, 0);  // no size until the first layout
        // The pane becomes a child of the bar that was chosen, so a child in a decoy would mean
        // the search took the wrong one.
        for (HWND decoy : tree.decoys) EXPECT_TRUE(GetChildWindows(decoy).empty());
        EXPECT_EQ(SendMessage(pane, WM_GETFONT, 0, 0), SendMessage(tree.statusBar, WM_GETFONT, 0, 0));
        EXPECT_EQ(FindPaneOwner(pane), helper.get());
        // The registry is shared by the whole process and may hold panes of earlier rounds and
        // tests; the newest record is the last.
        auto registry = GetPaneRegistry();
        ASSERT_FALSE(registry.empty());
        EXPECT_EQ(registry.back().hWndStatusBar, tree.statusBar);
        EXPECT_EQ(registry.back().hWndNewPane, pane);
        // The record keeps the procedures that were there before the subclassing, the recorder for
        // the bar and the static control's for the pane, as messages are passed on to them. The
        // windows themselves now carry PaneWindowProc and NewStatusProc.
        EXPECT_EQ(registry.back().pfnPrevStatusProc, &RecordingStatusProc);
        EXPECT_EQ(registry.back().pfnPrevPaneProc, &StaticWindowProc);
        EXPECT_EQ(GetWindowLongPtr(pane, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&PaneWindowProc));
        EXPECT_EQ(GetWindowLongPtr(tree.statusBar, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&NewStatusProc));
        for (const auto& l : c.logged) EXPECT_TRUE(log.Contains(l)) << std::string(l.begin(), l.end());
        for (const auto& l : c.notLogged) EXPECT_FALSE(log.Contains(l));
        EXPECT_TRUE(log.Contains(L"Create Status Bar Ok, NewPaneWnd = "));
    }
}

TEST_F(PaneTest, NoWindowOrNoStatusBarLeavesNoPane)
{
    {
        CLogCapture log;
        CreateStatusPane(*helper);  // no browser at all
        EXPECT_TRUE(log.Contains(L"Create Status Bar - can't get nBrowser"));
    }
    {
        CLogCapture log;
        UseBrowserWindow(*helper, nullptr);
        RegisterBrowserClasses();
        // A frame whose only status bar sits one level too deep.
        HWND frame = CreateWindowEx(0, L"IEFrame", L"", WS_VISIBLE, 0, 0, 800, 600, nullptr, 0, nullptr, nullptr);
        // The search takes direct children only, so the bar below the ReBarWindow32 is not found
        // although it is in the frame's tree.
        Child(Child(frame, L"ReBarWindow32"), STATUSCLASSNAME);
        UseBrowserWindow(*helper, frame);
        CreateStatusPane(*helper);
        EXPECT_TRUE(log.Contains(L"BHO: NULL == pane.hWndStatusBar"));
    }
    // Read after both attempts, as neither may leave a window handle in the helper.
    EXPECT_EQ(helper->m_hWndPane, nullptr);
    helper->SetPageState(PageState::OffersFound);  // only the members change
    EXPECT_EQ(helper->m_pageState, PageState::OffersFound);
}

TEST(FindChildWindowTest, FirstOrLastDirectChildByExactClassName)
{
    RegisterBrowserClasses();
    HWND frame = CreateWindowEx(0, L"IEFrame", L"", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    HWND a = Child(frame, L"TabWindowClass");
    // Has the class searched for, but is a child of a and not of the frame. The searches below
    // must give a and c, never this one.
    Child(a, L"TabWindowClass");
    HWND b = Child(frame, L"Shell DocObject View");
    HWND c = Child(frame, L"TabWindowClass");
    EXPECT_EQ(FindChildWindow(frame, L"TabWindowClass", false), a);
    EXPECT_EQ(FindChildWindow(frame, L"TabWindowClass", true), c);
    // With a single match the first and the last are the same window.
    EXPECT_EQ(FindChildWindow(frame, L"Shell DocObject View", true), b);
    EXPECT_EQ(FindChildWindow(frame, L"tabwindowclass", false), nullptr);  // letter case counts
    EXPECT_EQ(FindChildWindow(frame, L"TabWindow", false), nullptr);
    // The window b has no children, so the answer is null.
    EXPECT_EQ(FindChildWindow(b, L"TabWindowClass", false), nullptr);
}

TEST_F(PaneTest, LayoutMakesRoomInThePartBeforeThePane)
{
    Attach();
    ASSERT_NE(pane, nullptr);
    // The pane takes the right end of part 2, which ends at 500. The edges of parts 0 and 1 move
    // left by the pane's 120 pixels, 300 to 180 and 400 to 280, while the later edges stay. Part 2
    // now runs from 280 to 500 and the pane from 380 to 500.
    SetParts({300, 400, 500, 600, -1});
    EXPECT_EQ(g_partsReceived, (std::vector<int>{180, 280, 500, 600, -1}));
    EXPECT_EQ(GetPaneWidth(), kPaneWidth);
    RECT r = PaneRectInStatusBar();
    EXPECT_EQ(r.left, 380);
    EXPECT_EQ(r.right - r.left, 120);
    RECT part;
    // Height and top come from the control's own rectangle for part 2, so they are compared with
    // that and not with fixed numbers.
    SendMessage(tree.statusBar, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&part));
    EXPECT_EQ(r.top, part.top);
    EXPECT_EQ(r.bottom, part.bottom);

    // Two parts go through unchanged and the pane stays where it was.
    SetParts({250, -1});
    // There is no part 2 to hold the pane, so no edge is moved.
    EXPECT_EQ(g_partsReceived, (std::vector<int>{250, -1}));
    RECT after = PaneRectInStatusBar();
    EXPECT_EQ(after.left, 380);
    EXPECT_EQ(after.right, 500);

    // No array: passed on as it is (the control refuses it).
    EXPECT_EQ(SendMessage(tree.statusBar, SB_SETPARTS, 3, 0), 0);

    // Three parts, the pane's part reaching the right side: the pane ends at the window's side.
    SetParts({300, 400, -1});
    EXPECT_EQ(g_partsReceived, (std::vector<int>{180, 280, -1}));
    RECT edge = PaneRectInStatusBar();
    // The -1 reaches the bar's right side at 800, so the pane runs from 800 - 120 = 680 to 800.
    // The two edges before it are moved as usual.
    EXPECT_EQ(edge.right, 800);
    EXPECT_EQ(edge.left, 680);
}

TEST_F(PaneTest, SimpleModeHidesAndShowsThePane)
{
    Attach();
    SetParts({300, 400, 500, 600, -1});
    // The pane is a window of its own, so the subclass has to hide it when the bar goes into
    // simple mode. It also has to pass the message on, or the control would not change its mode.
    SendMessage(tree.statusBar, SB_SIMPLE, 1, 0);
    EXPECT_FALSE(IsWindowVisible(pane));
    EXPECT_EQ(SendMessage(tree.statusBar, SB_ISSIMPLE, 0, 0), 1);  // the control still got it
    SendMessage(tree.statusBar, SB_SIMPLE, 0, 0);
    EXPECT_TRUE(IsWindowVisible(pane));
    EXPECT_EQ(SendMessage(tree.statusBar, SB_ISSIMPLE, 0, 0), 0);
}

TEST_F(PaneTest, ButtonReleasesOverThePaneClick)
{
    Attach();
    SetParts({300, 400, 500, 600, -1});
    helper->m_coupons.resize(1);
    helper->SetPageState(PageState::OffersFound);
    // The pane covers 380 up to but not including 500: 380 and 499 click, 379 and 500 do not. The
    // release of either button counts; pressing one does nothing.
    struct Case {
        int x, y;
        UINT msg;
        size_t clicks;
    } cases[] = {
        {400, 10, WM_LBUTTONUP, 1}, {499, 3, WM_RBUTTONUP, 1}, {380, 10, WM_LBUTTONUP, 1},
        {379, 10, WM_LBUTTONUP, 0}, {500, 10, WM_RBUTTONUP, 0}, {400, 10, WM_LBUTTONDOWN, 0},
        {100, 10, WM_LBUTTONUP, 0},
    };
    for (const auto& c : cases) {
        // The list of opened tabs grows from row to row, so each row is judged by the difference.
        size_t before = Clicks();
        // The pane lets the mouse through: the status bar receives it.
        EXPECT_EQ(SimulateMouse(tree.statusBar, c.x, c.y, c.msg), tree.statusBar);
        EXPECT_EQ(Clicks() - before, c.clicks) << c.x << "," << c.y << " " << c.msg;
    }
}

TEST_F(PaneTest, CursorIsThePanesInsideAndTheArrowOutside)
{
    Attach();
    SetParts({300, 400, 500, 600, -1});
    helper->SetPageState(PageState::ProductPage);
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND), arrow = LoadCursor(nullptr, IDC_ARROW);
    EXPECT_EQ(helper->m_paneCursor, hand);
    SimulateMouse(tree.statusBar, 450, 10, WM_MOUSEMOVE);
    EXPECT_EQ(GetCursor(), hand);
    for (int x : {10, 300, 379, 600, 790}) {
        // Set to the hand first, so an arrow afterwards must come from this mouse move and is not
        // left from the one before.
        SetCursor(hand);
        SimulateMouse(tree.statusBar, x, 10, WM_MOUSEMOVE);
        EXPECT_EQ(GetCursor(), arrow) << x;
    }
    // The same pane under a frame that is moved on the screen.
    MoveWindow(tree.frame, 100, 50, 800, 600, true);
    // The 450 is counted from the bar, so it is still inside the pane although it now lies at 550
    // on the screen. A hit test that mixed screen and client coordinates would miss it.
    SimulateMouse(tree.statusBar, 450, 10, WM_MOUSEMOVE);
    EXPECT_EQ(GetCursor(), hand);
    // A state without the hand gives the arrow inside the pane as well.
    helper->SetPageState(PageState::NoOffers);
    SimulateMouse(tree.statusBar, 450, 10, WM_MOUSEMOVE);
    EXPECT_EQ(GetCursor(), arrow);
}

TEST_F(PaneTest, TextIconAndCursorFollowThePageState)
{
    Attach();
    HICON colour = LoadPaneIcon(IDI_LOGO), grey = LoadPaneIcon(IDI_LOGO_GREY);
    ASSERT_TRUE(colour && grey);
    ASSERT_NE(colour, grey);
    HCURSOR hand = LoadCursor(nullptr, IDC_HAND), arrow = LoadCursor(nullptr, IDC_ARROW);
    // Icon and cursor change together: the coloured logo comes with the hand, the grey one with
    // the arrow.
    struct Case {
        PageState state;
        const wchar_t* text;
        HICON icon;
        HCURSOR cursor;
    } cases[] = {
        {PageState::Idle, L"Vantro", grey, arrow},
        {PageState::ShopSite, L"Vantro", colour, hand},
        {PageState::ProductPage, L"Searching...", colour, hand},
        {PageState::NoOffers, L"No prices found", grey, arrow},
        {PageState::OffersFound, L"Prices found", colour, hand},
        {PageState::BackLink, L"Vantro", grey, arrow},
    };
    for (const auto& c : cases) {
        helper->SetPageState(c.state);
        EXPECT_EQ(helper->m_pageState, c.state);
        EXPECT_EQ(helper->m_paneText, c.text);
        EXPECT_EQ(helper->m_paneIcon, c.icon);
        EXPECT_EQ(helper->m_paneCursor, c.cursor);
        // Painted at once.
        auto rec = GetPaintRecord(pane);
        const DrawCall* text = Find(rec, DrawCall::Text);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text, c.text);
    }
    // A state outside the table changes only the state.
    helper->SetPageState(static_cast<PageState>(9));
    EXPECT_EQ(helper->m_pageState, static_cast<PageState>(9));
    // BackLink was the last row, so its text is the one that must remain.
    EXPECT_EQ(helper->m_paneText, L"Vantro");

    // Coupons win in every state.
    helper->m_coupons.resize(1);
    // The same states again, now with one coupon: the rows with the grey logo and the arrow must
    // also turn to the coloured logo and the hand.
    for (const auto& c : cases) {
        helper->SetPageState(c.state);
        EXPECT_EQ(helper->m_paneText, L"Coupons available");
        EXPECT_EQ(helper->m_paneIcon, colour);
        EXPECT_EQ(helper->m_paneCursor, hand);
    }
}

TEST_F(PaneTest, GermanTexts)
{
    const char* old = std::getenv("LC_ALL");
    // Copied before setenv, which may invalidate the pointer from getenv. After that, old only
    // tells whether the variable was set, so that the end can restore it or remove it; the other
    // tests expect English texts.
    std::string saved = old ? old : "";
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    Attach();
    // The blanks at the end of the first two texts are part of them, and the comparison is exact.
    struct Case {
        PageState state;
        const wchar_t* text;
    } cases[] = {{PageState::ProductPage, L"Suche... "},
                 {PageState::NoOffers, L"keine Preise gefunden "},
                 {PageState::OffersFound, L"Preise gefunden"}};
    for (const auto& c : cases) {
        helper->SetPageState(c.state);
        EXPECT_EQ(helper->m_paneText, c.text);
    }
    helper->m_coupons.resize(1);
    helper->SetPageState(PageState::Idle);
    EXPECT_EQ(helper->m_paneText, L"Gutscheine erh\u00e4ltlich");
    if (old)
        setenv("LC_ALL", saved.c_str(), 1);
    else
        unsetenv("LC_ALL");
}

TEST_F(PaneTest, ClassicDrawingPlacesIconAndText)
{
    Attach();
    SetParts({300, 400, 500, 600, -1});
    helper->SetPageState(PageState::OffersFound);
    auto all = Paint();
    // After the erasing of the background: fill, two edges, icon, text.
    auto firstEdge = std::find_if(all.begin(), all.end(), [](const DrawCall& c) { return c.kind == DrawCall::Edge; });
    // One step back from the first edge is taken next, which needs at least one call before it.
    ASSERT_NE(firstEdge, all.begin());
    // The call just before the first edge is the pane's own fill, so what the erasing drew is cut
    // off. Without any edge only the last call would remain, and the size check below would stop
    // the test.
    std::vector<DrawCall> rec(firstEdge - 1, all.end());
    ASSERT_EQ(rec.size(), 5u);
    EXPECT_EQ(rec[0].kind, DrawCall::Fill);
    EXPECT_EQ(rec[0].flags, GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(rec[1].kind, DrawCall::Edge);
    // The record packs two values into one: the kind of edge in the low 16 bits, the sides drawn
    // above them.
    EXPECT_EQ(rec[1].flags, BDR_RAISEDINNER | (BF_LEFT << 16));
    EXPECT_EQ(rec[1].rect.left, 0);
    EXPECT_EQ(rec[2].kind, DrawCall::Edge);
    EXPECT_EQ(rec[2].flags, BDR_SUNKENOUTER | (BF_RECT << 16));
    EXPECT_EQ(rec[2].rect.left, 3);
    const DrawCall* icon = Find(rec, DrawCall::Icon);
    const DrawCall* text = Find(rec, DrawCall::Text);
    ASSERT_TRUE(icon && text);
    EXPECT_EQ(icon->rect.left, 6);
    EXPECT_EQ(icon->rect.right - icon->rect.left, 16);
    RECT client;
    GetClientRect(pane, &client);
    // Centred in the pane's height: with a height of 22 it would be (22 - 16) / 2 = 3.
    EXPECT_EQ(icon->rect.top, (client.bottom - 16) / 2);
    EXPECT_EQ(icon->icon, LoadPaneIcon(IDI_LOGO));
    // The icon covers 6 to 22, which leaves three pixels before the text.
    EXPECT_EQ(text->rect.left, 25);
    EXPECT_EQ(text->text, L"Prices found");
    EXPECT_EQ(text->flags, DT_SINGLELINE | DT_VCENTER | DT_NOCLIP | DT_NOPREFIX);
    EXPECT_EQ(text->font, reinterpret_cast<HFONT>(SendMessage(tree.statusBar, WM_GETFONT, 0, 0)));
    EXPECT_EQ(Find(rec, DrawCall::Theme), nullptr);
    // The logo's pixels really are there.
    Bitmap b = GetWindowBitmap(pane);
    // The point is the middle of the 16-pixel icon, 14 from the left; any colour but the
    // background's shows that something was drawn there.
    EXPECT_NE(b.At(6 + 8, icon->rect.top + 8), ArgbFromColorRef(GetSysColor(COLOR_BTNFACE)));

    // An "&" is shown as it is.
    helper->m_paneText = L"Tom & Jerry";
    // Setting the member directly paints nothing, so the pane is painted again here.
    all = Paint();
    EXPECT_EQ(Find(all, DrawCall::Text)->text, L"Tom & Jerry");
}

TEST_F(PaneTest, HelperGoneLeavesAPaneThatPaintsOnlyItsBackground)
{
    Attach();
    SetParts({300, 400, 500, 600, -1});
    helper->m_coupons.resize(1);
    helper->SetPageState(PageState::OffersFound);
    SimulateMouse(tree.statusBar, 450, 10, WM_LBUTTONUP);
    // Shows that the click works while the helper lives, so the unchanged count further down is
    // due to its release. The fixture holds the browser itself and can still read the count then.
    ASSERT_EQ(Clicks(), 1u);
    helper.reset();
    EXPECT_EQ(FindPaneOwner(pane), nullptr);
    auto rec = Paint();
    EXPECT_EQ(Find(rec, DrawCall::Icon), nullptr);
    EXPECT_EQ(Find(rec, DrawCall::Text), nullptr);
    EXPECT_NE(Find(rec, DrawCall::Fill), nullptr);
    SimulateMouse(tree.statusBar, 450, 10, WM_LBUTTONUP);
    EXPECT_EQ(Clicks(), 1u);
    // Cleared first, so that a null cursor after the move shows none was set. Outside the pane the
    // move would have brought the arrow.
    SetCursor(nullptr);
    SimulateMouse(tree.statusBar, 450, 10, WM_MOUSEMOVE);
    EXPECT_EQ(GetCursor(), nullptr);  // inside the pane: answered, but no cursor of its own
    EXPECT_EQ(GetPaneRegistry().back().hWndNewPane, pane);  // the record stays
}

TEST_F(PaneTest, APaneKeepsTheModuleLoadedWhileItsStatusBarExists)
{
    CVantroModule& module = CVantroModule::Instance();
    Attach();
    CHelperHolder second;  // a second helper of the same window puts a second pane into it
    UseBrowserWindow(*second, tree.frame);
    CreateStatusPane(*second);
    ASSERT_NE(second->m_hWndPane, nullptr);
    // The steps build on each other and must run in this order. Releasing the helpers or
    // destroying one pane is not enough for S_OK; that comes only when the frame goes and takes
    // the status bar with it.
    struct Step {
        const char* what;
        std::function<void()> act;
        HRESULT canUnload;
    } steps[] = {
        {"both helpers released", [&] { helper.reset(); second.reset(); }, S_FALSE},
        {"one pane destroyed", [&] { DestroyWindow(pane); }, S_FALSE},
        {"a message to the status bar", [&] { SetParts({300, 400, 500, 600, -1}); }, S_FALSE},
        {"the status bar destroyed", [&] { DestroyWindow(tree.frame); }, S_OK},
    };
    for (const auto& step : steps) {
        step.act();
        // The catalogue threads have to be finished before the module is asked.
        EXPECT_TRUE(WaitUntil([] { return RunningCatalogueDownloads() == 0; }));
        EXPECT_EQ(module.CanUnloadNow(), step.canUnload) << step.what;
    }
    // Both panes have given back what they held: no lock is left over.
    EXPECT_EQ(module.LockCount(), 0);
}

TEST(PaneProcs, UnknownWindowsAreAnsweredWithOne)
{
    CLogCapture log;
    HWND stray = CreateWindowEx(0, L"Static", L"", 0, 0, 0, 10, 10, nullptr, 0, nullptr, nullptr);
    // Called directly with a window that has no record. There is then no previous procedure to
    // hand the message to, so both answer 1 and log it.
    EXPECT_EQ(PaneWindowProc(stray, WM_PAINT, 0, 0), 1);
    EXPECT_EQ(NewStatusProc(stray, SB_SIMPLE, 1, 0), 1);
    EXPECT_TRUE(log.Contains(L"PaneWindowProc>> can't find item: "));
    EXPECT_TRUE(log.Contains(L"NewStatusProc>> can't find item: "));
    EXPECT_TRUE(IsWindow(stray));
}

TEST_F(PaneTest, AttachmentPutsThePaneIntoTheTabsStatusBar)
{
    // SetSite runs the whole attachment, so the version check gets a starter that does nothing. It
    // is cleared again at the end of the test.
    SetVersionCheckStarter(+[] {});
    tree = MakeTree(BrowserVersion::IE8);
    browser = CFakeBrowser::Create(tree.frame);
    // This way round Attach is not used, so the recorder is not on the bar and g_partsReceived
    // says nothing about this test.
    ASSERT_EQ(helper->SetSite(static_cast<IWebBrowser2*>(browser.Get())), S_OK);
    pane = helper->m_hWndPane;
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(GetParent(pane), tree.statusBar);
    SetParts({300, 400, 500, 600, -1});
    UpdateWindow(pane);
    auto rec = GetPaintRecord(pane);
    const DrawCall* text = Find(rec, DrawCall::Text);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text, L"Vantro");  // the state set by the attachment

    // Detached first and released afterwards; neither may destroy the pane, which is a child of
    // the status bar.
    helper->SetSite(nullptr);
    helper.reset();
    EXPECT_EQ(FindPaneOwner(pane), nullptr);
    EXPECT_TRUE(IsWindow(pane));  // the pane stays with its status bar
    SetVersionCheckStarter(nullptr);
}

TEST(PaneThreads, TabsOnTheirOwnThreadsKeepTheirOwnPanes)
{
    TestEnvironment environment;
    // Each thread creates its own tree, helper and pane and uses them itself, since a window
    // belongs to the thread that created it. Results go out through the pointers, which the main
    // thread reads after both joins.
    auto tab = [](int edge, RECT* placed, std::wstring* shown) {
        BrowserTree tree = MakeTree(BrowserVersion::IE8);
        CHelperHolder helper;
        auto browser = UseBrowserWindow(*helper, tree.frame);
        CreateStatusPane(*helper);
        HWND pane = helper->m_hWndPane;
        // Leaves the rectangle at zero and the text empty, so the checks after the joins fail.
        if (!pane) return;
        for (int i = 0; i < 200; ++i) {
            // The third edge changes by 0, 1 or 2 from round to round, so the pane keeps being
            // moved while the other thread does the same.
            std::vector<int> edges{edge, edge + 100, edge + 200 + i % 3, 700, -1};
            SendMessage(tree.statusBar, SB_SETPARTS, edges.size(), reinterpret_cast<LPARAM>(edges.data()));
            helper->SetPageState(i % 2 ? PageState::OffersFound : PageState::ProductPage);
        }
        GetWindowRect(pane, placed);
        RECT bar;
        GetWindowRect(tree.statusBar, &bar);
        placed->left -= bar.left;
        placed->right -= bar.left;
        for (const auto& c : GetPaintRecord(pane))
            if (c.kind == DrawCall::Text) *shown = c.text;
    };
    RECT a{}, b{};
    std::wstring textA, textB;
    std::thread first(tab, 200, &a, &textA);
    std::thread second(tab, 300, &b, &textB);
    first.join();
    second.join();
    // The last round has i = 199, which adds 1: 200 + 200 + 1 - 120 = 281 here and 381 for the
    // second tab. As 199 is odd, OffersFound is the last state set, hence the texts below.
    EXPECT_EQ(a.left, 200 + 200 + 199 % 3 - kPaneWidth);
    EXPECT_EQ(b.left, 300 + 200 + 199 % 3 - kPaneWidth);
    EXPECT_EQ(textA, L"Prices found");
    EXPECT_EQ(textB, L"Prices found");
    EXPECT_GE(GetPaneRegistry().size(), 2u);
}
