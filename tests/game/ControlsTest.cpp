/*
 * Feeds raw keyboard bytes and mouse button bits to CControls and checks which player flags are
 * held. A watched key's press code sets one flag, and the same code with the top bit set clears it
 * again; players 0 to 4 use keys and player 5 the mouse. Mouse bits take a second step: they are
 * set first and become flags when ReadMouse runs.
 */
#include <gtest/gtest.h>

#include "game/Controls.h"

using namespace zwirbel;

namespace {

struct KeyCase {
    std::uint8_t code;
    int player;   // -1: Esc or Space
    bool left;
};

const KeyCase kKeyCases[] = {
    {0x02, 0, true}, {0x10, 0, false}, {0x1D, 1, true}, {0x38, 1, false}, {0x32, 2, true},
    {0x33, 2, false}, {0x4B, 3, true}, {0x50, 3, false}, {0x35, 4, true}, {0x37, 4, false},
};

// Adds the flags up as 0 or 1, so a byte that sets more than its own flag shows as 2 or more.
// Player 5, the mouse player, is not counted.
int HeldCount(const CControls& c)
{
    int held = c.Esc() + c.Space();
    for (int p = 0; p < 5; ++p)
        held += c.PlayerLeft(p) + c.PlayerRight(p);
    return held;
}

} // namespace

TEST(Controls, EachKeySetsAndClearsOnlyItsOwnFlag)
{
    for (const auto& k : kKeyCases) {
        CControls c;
        c.OnKeyboardByte(k.code);
        EXPECT_TRUE(k.left ? c.PlayerLeft(k.player) : c.PlayerRight(k.player)) << int(k.code);
        EXPECT_EQ(HeldCount(c), 1) << int(k.code);
        // The release code is the press code plus the top bit: 0x02 is released by 0x82.
        c.OnKeyboardByte(static_cast<std::uint8_t>(k.code | 0x80));
        EXPECT_EQ(HeldCount(c), 0) << int(k.code);
    }
}

TEST(Controls, HoldingOneKeyDoesNotDisturbAnother)
{
    CControls c;
    c.OnKeyboardByte(0x02);      // player 0 left held
    c.OnKeyboardByte(0x1D);      // player 1 left
    c.OnKeyboardByte(0x1D | 0x80);
    EXPECT_TRUE(c.PlayerLeft(0));
    EXPECT_FALSE(c.PlayerLeft(1));
}

TEST(Controls, PrefixedCodesCountAsThePlainOnesAndOthersAreIgnored)
{
    // 0xE0 changes no flag itself, so 0xE0 0x1D acts like 0x1D alone.
    CControls c;
    for (std::uint8_t b : {0xE0, 0x1D, 0xE0, 0x38, 0xE0, 0x35}) // right Ctrl, right Alt, keypad slash
        c.OnKeyboardByte(b);
    EXPECT_TRUE(c.PlayerLeft(1));
    EXPECT_TRUE(c.PlayerRight(1));
    EXPECT_TRUE(c.PlayerLeft(4));
    CControls untouched;
    for (std::uint8_t b : {0x1E, 0x9E, 0x2C, 0xFF, 0x00}) // A, its release, Z, stray bytes
        untouched.OnKeyboardByte(b);
    EXPECT_EQ(HeldCount(untouched), 0);
    EXPECT_TRUE(c.PlayerLeft(1)); // a release of an unwatched key clears nothing
}

TEST(Controls, MouseButtonsWithTheMiddleCountingAsBoth)
{
    struct Case {
        unsigned bits;
        bool left, right;
    } cases[] = {{0, false, false}, {1, true, false}, {2, false, true}, {3, true, true}, {4, true, true}};
    for (const auto& k : cases) {
        CControls c;
        c.SetMouseButtons(k.bits);
        EXPECT_FALSE(c.PlayerLeft(5)) << "flags change only when the driver is read";
        c.ReadMouse();
        EXPECT_EQ(c.PlayerLeft(5), k.left) << k.bits;
        EXPECT_EQ(c.PlayerRight(5), k.right) << k.bits;
    }
}
