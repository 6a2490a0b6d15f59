// The pane with visual styles: its own executable, since the theme handle and the pane width
// are process-wide and must start fresh here.
#include <gtest/gtest.h>

#include "addon/core/ModuleResources.h"
#include "tests/pane/PaneFixture.h"
#include "tests/support/TestEnvironment.h"

using namespace platform;
using namespace vantro;
using namespace vantro::test;
using platform::browser::fake::CFakeBrowser;

TEST(ThemedPane, WidthBeforeTheFirstLayoutAndThemedDrawing)
{
    TestEnvironment environment;
    // Loaded before the pane is created, as the theme is expected to be open right after
    // CreateStatusPane.
    LoadVisualStylesLibrary();
    BrowserTree tree = MakeTree(BrowserVersion::IE7);
    CHelperHolder helper;
    auto browser = UseBrowserWindow(*helper, tree.frame);
    CreateStatusPane(*helper);
    HWND pane = helper->m_hWndPane;
    ASSERT_NE(pane, nullptr);
    EXPECT_NE(GetPaneTheme(), nullptr);
    EXPECT_EQ(GetPaneWidth(), kPaneWidthBeforeLayout);

    // Before any layout the pane's rectangle is the last 20 pixels of part 2.
    int edges[] = {300, 400, 500, 600, -1};
    // Goes straight to the control's procedure, past the pane's subclass. The bar gets its parts,
    // but no layout takes place and the pane width stays at its first value.
    CallWindowProc(StatusBarWindowProc, tree.statusBar, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(edges));
    helper->m_coupons.resize(1);
    helper->SetPageState(PageState::ShopSite);
    // Part 2 ends at 500, so the pane counts as 480 to 500: 485 is inside and 470 outside. Of the
    // two releases one opens a tab.
    SimulateMouse(tree.statusBar, 485, 10, WM_LBUTTONUP);
    SimulateMouse(tree.statusBar, 470, 10, WM_LBUTTONUP);
    EXPECT_EQ(browser->openedTabs.size(), 1u);
    // Coupons would decide the text, so they go and the state is set again before the drawing is
    // checked.
    helper->m_coupons.clear();
    helper->SetPageState(PageState::ShopSite);

    // Sent to the window this time, so the subclass lays out the pane.
    SendMessage(tree.statusBar, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(edges));
    EXPECT_EQ(GetPaneWidth(), kPaneWidth);
    InvalidateRect(pane, nullptr, true);
    UpdateWindow(pane);
    auto rec = GetPaintRecord(pane);
    const DrawCall* theme = nullptr;
    const DrawCall* icon = nullptr;
    const DrawCall* text = nullptr;
    for (const auto& c : rec) {
        if (c.kind == DrawCall::Theme && !theme) theme = &c;
        if (c.kind == DrawCall::Icon) icon = &c;
        if (c.kind == DrawCall::Text) text = &c;
        // The themed background replaces both classic edges.
        EXPECT_NE(c.kind, DrawCall::Edge);
    }
    ASSERT_TRUE(theme && icon && text);
    EXPECT_EQ(theme->flags, static_cast<UINT>(SP_PANE) << 16);
    EXPECT_EQ(theme->rect.right, 120);
    // Without edges the icon starts at 0 and the text follows directly after its 16 pixels;
    // classic drawing has 6 and 25.
    EXPECT_EQ(icon->rect.left, 0);
    EXPECT_EQ(text->rect.left, 16);
    EXPECT_EQ(text->text, L"Vantro");

    // A colour change reopens the theme for the pane.
    HTHEME before = GetPaneTheme();
    SendMessage(tree.statusBar, WM_SYSCOLORCHANGE, 0, 0);
    EXPECT_NE(GetPaneTheme(), before);
    EXPECT_NE(GetPaneTheme(), nullptr);
}

TEST(ThemedPane, VisualStylesSwitchedOffDrawClassic)
{
    LoadVisualStylesLibrary();
    // Off just while the pane is created, which is when the theme would be opened. Switching it on
    // again afterwards must not bring a theme to this pane.
    SetVisualStylesEnabled(false);
    BrowserTree tree = MakeTree(BrowserVersion::IE6);
    CHelperHolder helper;
    auto browser = UseBrowserWindow(*helper, tree.frame);
    CreateStatusPane(*helper);
    SetVisualStylesEnabled(true);
    ASSERT_NE(helper->m_hWndPane, nullptr);
    // The theme handle belongs to the process, so after the test above has opened one, classic
    // drawing cannot be checked here.
    if (GetPaneTheme()) GTEST_SKIP() << "a theme was opened earlier in this process";
    int edges[] = {300, 400, 500, 600, -1};
    SendMessage(tree.statusBar, SB_SETPARTS, 5, reinterpret_cast<LPARAM>(edges));
    helper->SetPageState(PageState::OffersFound);
    auto rec = GetPaintRecord(helper->m_hWndPane);
    bool edge = false;
    for (const auto& c : rec) {
        edge = edge || c.kind == DrawCall::Edge;
        if (c.kind == DrawCall::Text) {
            EXPECT_EQ(c.rect.left, 25);
        }
    }
    EXPECT_TRUE(edge);
}
