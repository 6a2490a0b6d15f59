// The desktop window's own pieces of chrome on the window stand-in: the address line's
// editing, the tab strip's clicks, and the names of keys as the page hears them.
#include "host/AddressEdit.h"
#include "host/DesktopKeys.h"
#include "host/TabStrip.h"
#include "platform/window/Controls.h"
#include "platform/window/Gdi.h"

#include <gtest/gtest.h>

using namespace host;
using namespace platform;

namespace {

// Holds one address edit inside a frame of its own and records what the edit hands to its
// callback. Tests drive the edit purely by window messages and then compare the window's text, the
// painted text or `m_sent`. The destructor destroys the frame in its body, while `m_sent` still
// exists, because the callback writes into the fixture.
class AddressLine : public ::testing::Test {
protected:
    AddressLine()
    {
        m_frame = CreateWindowEx(0, WC_STATIC, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 40, nullptr, 0, nullptr, nullptr);
        // The callback captures `this`, so it may run only as long as the fixture lives.
        m_edit = CreateAddressEdit(m_frame, 5, 5, 390, 24, [this](const std::wstring& text) { m_sent.push_back(text); });
    }
    ~AddressLine() override { DestroyWindow(m_frame); }

    // Sends one WM_CHAR per character and no key messages, so a tab or \x7f in the text reaches
    // the edit as a character and tests its filter.
    void Type(const std::wstring& text)
    {
        for (wchar_t ch : text) SendMessage(m_edit, WM_CHAR, ch, 0);
    }
    // Sends WM_KEYDOWN alone. No WM_CHAR follows as it would from a real keyboard, so backspace,
    // Enter and Escape have to work from the key message itself.
    void Keys(std::initializer_list<WPARAM> keys)
    {
        for (WPARAM key : keys) SendMessage(m_edit, WM_KEYDOWN, key, 0);
    }
    // Returns what the edit paints, which can differ from the text it holds. The invalidation
    // comes first because UpdateWindow paints only a window with something to repaint. The text
    // calls are joined in order, so a line drawn in several pieces still compares as one string.
    std::wstring Shown()
    {
        InvalidateRect(m_edit, nullptr, false);
        UpdateWindow(m_edit);
        std::wstring text;
        for (const auto& call : GetPaintRecord(m_edit))
            if (call.kind == DrawCall::Text) text += call.text;
        return text;
    }

    HWND m_frame = nullptr;
    HWND m_edit = nullptr;
    // Texts received from the edit's callback, in the order they were sent.
    std::vector<std::wstring> m_sent;
};

// Runs the cases one after another on the same edit, so each one sets its own starting text and
// focus state and drops the focus at the end.
TEST_F(AddressLine, EditsWithTheKeysAPersonUses)
{
    struct Case {
        const char* what;
        std::wstring start;
        bool focus;  // the focus selects everything, so typing replaces it
        std::wstring typed;
        std::vector<WPARAM> keys;
        // Typed after the keys to reveal where they left the caret, which the test never asks for
        // directly.
        std::wstring typedAfter;
        std::wstring result;
    };
    // In the third case "abcd" leaves the caret at the end, left puts it before d, backspace
    // removes c and delete removes d, which leaves "ab". In the seventh, two rights at the end and
    // a left at the start move nothing, so "-" lands in front: "-ab".
    const Case cases[] = {
        {"typing replaces the text selected by the focus", L"about:blank", true, L"a.test", {}, L"", L"a.test"},
        {"typing without the focus's selection appends", L"http://a", false, L".test", {}, L"", L"http://a.test"},
        {"backspace and delete at the caret", L"", true, L"abcd", {VK_LEFT, VK_BACK, VK_DELETE}, L"", L"ab"},
        {"home and end move the caret", L"", true, L"bc", {VK_HOME}, L"a", L"abc"},
        {"end after home", L"", true, L"ab", {VK_HOME, VK_END}, L"c", L"abc"},
        {"backspace over the selection empties the line", L"about:blank", true, L"", {VK_BACK}, L"x", L"x"},
        {"left and right stop at the ends", L"", true, L"ab", {VK_RIGHT, VK_RIGHT, VK_HOME, VK_LEFT}, L"-", L"-ab"},
        {"control characters are not typed", L"", true, L"a\tb\x7f", {}, L"", L"ab"},
    };
    for (const Case& c : cases) {
        SetWindowText(m_edit, c.start.c_str());
        SendMessage(m_edit, c.focus ? WM_SETFOCUS : WM_KILLFOCUS, 0, 0);
        Type(c.typed);
        for (WPARAM key : c.keys) SendMessage(m_edit, WM_KEYDOWN, key, 0);
        Type(c.typedAfter);
        // The held text and the painted text are compared separately, since a change that forgets
        // to alter one of them would pass the other check.
        EXPECT_EQ(GetWindowText(m_edit), c.result) << c.what;
        EXPECT_EQ(Shown(), c.result) << c.what;
        // Leaving the focus here makes the next case's WM_SETFOCUS a new arrival that selects
        // everything again.
        SendMessage(m_edit, WM_KILLFOCUS, 0, 0);
    }
}

// Walks one edit through a page's address, typing, Enter and Escape. The focus is never taken away
// in between, so it is Enter and Escape themselves, not a loss of focus, that let the next page
// address in.
TEST_F(AddressLine, EnterSendsTheTextAndPageAddressesDoNotOverwriteTheUsersTyping)
{
    // The address travels as a pointer to a wide string in LPARAM. Nothing has been typed yet, so
    // it is shown at once.
    SendMessage(m_edit, WM_SHOWADDRESS, 0, reinterpret_cast<LPARAM>(L"http://first.test/"));
    EXPECT_EQ(GetWindowText(m_edit), L"http://first.test/");
    SendMessage(m_edit, WM_SETFOCUS, 0, 0);
    Type(L"second.test");
    // A page that finishes meanwhile leaves the typing alone.
    SendMessage(m_edit, WM_SHOWADDRESS, 0, reinterpret_cast<LPARAM>(L"http://first.test/later"));
    EXPECT_EQ(GetWindowText(m_edit), L"second.test");
    Keys({VK_RETURN});
    // Stops the test if nothing was sent, because the next line reads the first element.
    ASSERT_EQ(m_sent.size(), 1u);
    EXPECT_EQ(m_sent[0], L"second.test");
    // After Enter the page's address is shown again.
    SendMessage(m_edit, WM_SHOWADDRESS, 0, reinterpret_cast<LPARAM>(L"http://second.test/"));
    EXPECT_EQ(GetWindowText(m_edit), L"http://second.test/");
    // Escape gives up the typing: the next address shows.
    Type(L"third");
    Keys({VK_ESCAPE});
    SendMessage(m_edit, WM_SHOWADDRESS, 0, reinterpret_cast<LPARAM>(L"http://again.test/"));
    EXPECT_EQ(GetWindowText(m_edit), L"http://again.test/");
}

// Covers the messages behind copy and paste without touching the clipboard.
TEST_F(AddressLine, CopiesAndPastesThroughItsMessages)
{
    SetWindowText(m_edit, L"http://a.test/");
    std::wstring copied;
    // LPARAM points to a std::wstring that receives the text, not to a character buffer. The test
    // has selected nothing itself and still expects the whole line.
    SendMessage(m_edit, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(&copied));
    EXPECT_EQ(copied, L"http://a.test/");
    // The range 0 to -1 selects the whole text, so the paste that follows replaces the old
    // address.
    SendMessage(m_edit, EM_SETSEL, 0, -1);
    SendMessage(m_edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L"b.test\n/x"));
    EXPECT_EQ(GetWindowText(m_edit), L"b.test/x") << "a pasted line break is dropped";
    // The first paste leaves the caret behind its text with nothing selected, so "y" is appended
    // and does not replace "b.test/x".
    SendMessage(m_edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(L"y"));
    EXPECT_EQ(GetWindowText(m_edit), L"b.test/xy");
}

TEST(TabStrip, ClicksChooseOrCloseTheTabUnderThePointer)
{
    HWND frame = CreateWindowEx(0, WC_STATIC, L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 600, 26, nullptr, 0, nullptr, nullptr);
    // One entry per handler call: 'c' for choose or 'x' for close, with the index of the tab.
    std::vector<std::pair<char, size_t>> clicks;
    TabStripHandlers handlers;
    handlers.items = [] { return std::vector<TabStripItem>{{L"One", false}, {L"Two", true}, {L"", false}}; };
    // Both handlers merely record. Closing a tab does not shorten the list, so the three tabs keep
    // their places through the whole loop.
    handlers.choose = [&](size_t i) { clicks.emplace_back('c', i); };
    handlers.close = [&](size_t i) { clicks.emplace_back('x', i); };
    HWND strip = CreateTabStrip(frame, 0, 0, 600, 26, handlers);
    ASSERT_TRUE(strip);
    for (size_t i = 0; i < 3; ++i) {
        // The strip fills the frame from 0,0, so places computed for the strip serve as mouse
        // positions in the frame. Ten pixels from a tab's left edge chooses it, and the middle of
        // its close box closes it.
        TabStripGeometry place = TabStripPlace(600, 26, 3, i);
        SimulateMouse(frame, place.tab.left + 10, 12, WM_LBUTTONUP);
        SimulateMouse(frame, (place.closeBox.left + place.closeBox.right) / 2, (place.closeBox.top + place.closeBox.bottom) / 2,
                      WM_LBUTTONUP);
    }
    // Right of the last tab there is nothing to click.
    SimulateMouse(frame, 599, 12, WM_LBUTTONUP);
    // Comparing the whole list also shows that a click on a close box does not choose the tab as
    // well, and that the click at 599 adds nothing.
    std::vector<std::pair<char, size_t>> expected = {{'c', 0}, {'x', 0}, {'c', 1}, {'x', 1}, {'c', 2}, {'x', 2}};
    EXPECT_EQ(clicks, expected);
    // Titles as painted; a tab without one is a new tab.
    UpdateWindowTree(frame);
    std::vector<std::wstring> titles;
    // The close boxes are drawn as the text "x" and are left out, so that the titles remain.
    for (const auto& call : GetPaintRecord(strip))
        if (call.kind == DrawCall::Text && call.text != L"x") titles.push_back(call.text);
    EXPECT_EQ(titles, (std::vector<std::wstring>{L"One", L"Two", L"New tab"}));
    DestroyWindow(frame);
}

// Checks the geometry alone, with no window, for one tab, a few and more than fit.
TEST(TabStrip, TabsShareTheWidthAndStayApart)
{
    // Thirty tabs of at least 40 pixels need 1200, more than the 800 given, so the lower limit
    // outranks fitting into the strip. One tab alone stops at 220.
    for (size_t count : {1u, 4u, 30u}) {
        int right = 0;
        for (size_t i = 0; i < count; ++i) {
            TabStripGeometry place = TabStripPlace(800, 26, count, i);
            // `right` is the previous tab's right edge, so this demands a gap between neighbours.
            // It starts at 0, so the first tab has to keep off the strip's edge too.
            EXPECT_GT(place.tab.left, right) << count << " tabs, tab " << i;
            EXPECT_LE(place.tab.right - place.tab.left, 220);
            EXPECT_GE(place.tab.right - place.tab.left, 40);
            EXPECT_GT(place.closeBox.left, place.tab.left);
            EXPECT_LT(place.closeBox.right, place.tab.right);
            right = place.tab.right;
        }
    }
}

TEST(DesktopKeys, NamesKeysAsThePageKnowsThem)
{
    struct Case {
        SDL_Keycode sym;
        Uint16 mod;
        const char* key;
        const char* code;
        int virtualKey;
        const char* text;
    };
    // Shift and caps lock cancel each other for letters, so z with both stays "z". `code` and
    // `virtualKey` name the key and ignore the case: a and A are both KeyA and 65. Of the keys
    // listed, Return alone carries a text.
    const Case cases[] = {
        {SDLK_a, KMOD_NONE, "a", "KeyA", 65, ""},
        {SDLK_a, KMOD_LSHIFT, "A", "KeyA", 65, ""},
        {SDLK_z, KMOD_CAPS, "Z", "KeyZ", 90, ""},
        {SDLK_z, KMOD_CAPS | KMOD_RSHIFT, "z", "KeyZ", 90, ""},
        {SDLK_7, KMOD_NONE, "7", "Digit7", 55, ""},
        {SDLK_RETURN, KMOD_NONE, "Enter", "Enter", 13, "\r"},
        {SDLK_BACKSPACE, KMOD_NONE, "Backspace", "Backspace", 8, ""},
        {SDLK_LEFT, KMOD_NONE, "ArrowLeft", "ArrowLeft", 37, ""},
        {SDLK_PAGEDOWN, KMOD_NONE, "PageDown", "PageDown", 34, ""},
        {SDLK_F5, KMOD_NONE, "F5", "F5", 116, ""},
        {SDLK_PERIOD, KMOD_NONE, ".", "Period", 190, ""},
    };
    for (const Case& c : cases) {
        auto key = PageKeyFor(c.sym, c.mod);
        // An unknown key gives an empty result, which the lines below must not dereference.
        ASSERT_TRUE(key) << c.code;
        EXPECT_EQ(key->key, c.key) << c.code;
        EXPECT_EQ(key->code, c.code);
        EXPECT_EQ(key->virtualKey, c.virtualKey) << c.code;
        EXPECT_EQ(key->text, c.text) << c.code;
    }
    EXPECT_FALSE(PageKeyFor(SDLK_AUDIOPLAY, KMOD_NONE));
    // Left and right keys count alike, and the four modifiers together give 15. The sum does not
    // show which bit belongs to which key.
    EXPECT_EQ(PageModifiers(KMOD_LALT | KMOD_RCTRL | KMOD_LGUI | KMOD_RSHIFT), 1 | 2 | 4 | 8);
    // The lock keys change the letters above but are not reported as modifiers.
    EXPECT_EQ(PageModifiers(KMOD_CAPS | KMOD_NUM), 0);
}

}  // namespace
