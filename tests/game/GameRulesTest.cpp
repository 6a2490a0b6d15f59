/*
 * Tests the game's rules in two ways. The flow tests run whole games through Harness: the headless
 * io calls a script before every tick, the script works the controls, and the game reports its
 * state changes, which the harness records until a script or hook throws CQuit or the game exits.
 * The TickRules tests skip that loop, place worms by hand and call Tick, CheckMove or SetUpRound
 * directly. Both read scores, player fields and screen pixels, where a worm's colour is 8 plus its
 * player number.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <vector>

#include "game/Game.h"
#include "game/Headless.h"

using namespace zwirbel;

namespace {

// Indexed by player number, 0 to 4. Player 5 steers with the mouse and has no entry, so code that
// handles six players must branch before indexing.
constexpr std::uint8_t kLeftKeys[5] = {0x02, 0x1D, 0x32, 0x4B, 0x35};
constexpr std::uint8_t kRightKeys[5] = {0x10, 0x38, 0x33, 0x50, 0x37};

// Runs the whole game headless; the script sees the state and may change the controls
// before every tick, or end the run by throwing CQuit.
struct Harness {
    using Script = std::function<void(Harness&, long tick)>;

    // The callbacks given to io and game capture this, so a Harness must not be copied or moved.
    // The script works on the harness's own controls, the same object the game was given, and
    // ignores the one io passes in.
    explicit Harness(Script s, long maxTicks = 2'000'000)
        : script(std::move(s)), io([this](long t, const CSurface&, CControls&) { script(*this, t); }, maxTicks),
          game(io, controls)
    {
        // The state is stored before onEnter runs, so a hook that looks at the harness sees the
        // state just entered. A hook may throw CQuit, which then passes through the game's own
        // call.
        game.onState = [this](GameState s) {
            state = s;
            states.push_back(s);
            if (onEnter)
                onEnter(*this, s);
        };
    }

    // A release is the press code with the top bit set, so Space goes down with 0x39 and up with
    // 0xB9.
    void Set(std::uint8_t code, bool down) { controls.OnKeyboardByte(down ? code : static_cast<std::uint8_t>(code | 0x80)); }
    std::vector<int> Scores() const
    {
        std::vector<int> s;
        for (const auto& p : game.Players())
            s.push_back(p.score);
        return s;
    }
    int Run() { return game.Run(); }

    Script script;
    std::function<void(Harness&, GameState)> onEnter;
    // Controls and io must stay above game: members are built in declaration order, and the game's
    // constructor takes both.
    CControls controls;
    CHeadlessIo io;
    CZwirbel game;
    GameState state = GameState::Title;
    std::vector<GameState> states;
    long sinceJoining = 0;
};

// A script that joins the given players on the joining screen (one key press each, mouse
// player through its left button) and then keeps Space held.
Harness::Script JoinThenHoldSpace(std::vector<int> players)
{
    // The step counter lives in the closure and advances on the joining screen alone. Each copy of
    // the script counts for itself, and the counter does not start over: on a second visit to the
    // joining screen the script would go straight to Space without joining anyone.
    return [players, step = 0L](Harness& h, long) mutable {
        if (h.state != GameState::Joining) {
            h.Set(0x39, true);
            return;
        }
        long k = step++;
        // Space is still down from the title screen and has to come up, or the round could start
        // as soon as two players have joined.
        h.Set(0x39, false);
        // Two ticks per player, press then release. For players 0 and 1, step 0 presses 0x02, step
        // 1 releases it, step 2 presses 0x1D, step 3 releases it, and from step 4 on Space is
        // held.
        if (k < static_cast<long>(players.size()) * 2) {
            int p = players[static_cast<size_t>(k / 2)];
            bool down = k % 2 == 0;
            if (p == 5)
                h.io.SetMouseButtons(down ? 1 : 0);
            else
                h.Set(kLeftKeys[p], down);
            return;
        }
        h.Set(0x39, true);
    };
}

struct RoundRecord {
    std::vector<int> scoresAtEnd;
    // Stays -1 if no joined player is left in, which the tests catch before using it as an index.
    int survivor = -1;
};

// Records the scores and survivor of every finished round, and stops at the final board.
void RecordRounds(Harness& h, std::vector<RoundRecord>& rounds)
{
    // The list is captured by reference and must still exist while the game runs. Set the hook
    // before Run, or the first rounds go unrecorded.
    h.onEnter = [&rounds](Harness& hh, GameState s) {
        // A round ends in one of these two states, the second if it was the last round. The scores
        // already include that round's points by then.
        if (s != GameState::BetweenRounds && s != GameState::FinalBoard)
            return;
        RoundRecord r;
        r.scoresAtEnd = hh.Scores();
        for (int i = 0; i < CZwirbel::kPlayers; ++i)
            if (hh.game.Players()[static_cast<size_t>(i)].joined && !hh.game.Players()[static_cast<size_t>(i)].out)
                r.survivor = i;
        rounds.push_back(r);
        if (s == GameState::FinalBoard)
            throw CQuit{};
    };
}

} // namespace

// Space goes down on the title screen and is not released again. Player 0 joins alone and the game
// must sit on the joining screen for 200 ticks; when player 1 joins, the Space still held is
// enough to start the round.
TEST(GameFlow, OnePlayerCannotStartASecondOneCan)
{
    long holdUntil = 0;
    Harness h([&](Harness& hh, long tick) {
        if (hh.state == GameState::Title) {
            hh.Set(0x39, true);
            return;
        }
        if (hh.state == GameState::Round)
            throw CQuit{};
        // 0 means that player 0 has not joined yet. A first joining tick of 10, say, sets the
        // deadline to 210.
        if (holdUntil == 0) {
            hh.Set(kLeftKeys[0], true); // player 0 joins, Space stays held
            holdUntil = tick + 200;
        } else if (tick == holdUntil) {
            EXPECT_EQ(hh.state, GameState::Joining) << "Space with one player must not start a round";
            hh.Set(kLeftKeys[1], true);
        }
    });
    h.Run();
    ASSERT_EQ(h.states.back(), GameState::Round);
    EXPECT_EQ(h.game.JoinedCount(), 2);
}

TEST(GameFlow, APlayerWhoJoinsAndLeavesGetsNoPanelRow)
{
    // Player 2's keys on the joining screen, one step per tick, after players 0 and 1 joined.
    struct Step {
        bool left;
        bool right;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"left, then right", {{true, false}, {false, true}, {false, false}}},
        {"both keys at once", {{true, true}, {false, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts joining ticks: 0 and 1 press the left keys of players 0 and 1, the following ones
        // play the case's steps for player 2, and after those Space starts the round.
        int step = 0;
        bool checked = false;
        Harness h([&](Harness& hh, long) {
            if (hh.state == GameState::Title) {
                hh.Set(0x39, true);
                return;
            }
            if (hh.state == GameState::Round) {
                const CSurface& s = hh.game.Screen();
                // The panel gives each player a row 80 pixels high, so player 2's row is 160 to
                // 239. A row in plain panel colour 14 means nothing was drawn for that player.
                for (int y = 160; y < 240; ++y)
                    for (int x = 563; x < 640; ++x)
                        ASSERT_EQ(s.GetPixel(x, y), 14) << x << "," << y;
                // Player 1's row must hold colour 9, which shows that the rows are where the check
                // above expects them and that the panel has been drawn.
                bool sawPlayer1 = false;
                for (int y = 80; y < 160; ++y)
                    for (int x = 563; x < 640; ++x)
                        sawPlayer1 = sawPlayer1 || s.GetPixel(x, y) == 9;
                EXPECT_TRUE(sawPlayer1);
                // An ASSERT that fails inside the script leaves the lambda and not the test, so
                // this flag tells whether the checks ran to the end.
                checked = true;
                throw CQuit{};
            }
            hh.Set(0x39, false);
            int k = step++;
            if (k < 2) {
                hh.Set(kLeftKeys[k], true);
            } else if (k - 2 < static_cast<int>(c.steps.size())) {
                const Step& s = c.steps[static_cast<size_t>(k - 2)];
                hh.Set(kLeftKeys[2], s.left);
                hh.Set(kRightKeys[2], s.right);
                // The last step of a case releases both keys. The script runs before the tick, so
                // the screen at this point shows the result of the step before, where player 2
                // left. Colour 10 is 8 + 2.
                if (!s.left && !s.right) {
                    // The joining screen shows no READY for player 2 any more.
                    for (int y = 150; y < 200; ++y)
                        for (int x = 240; x <= 400; ++x)
                            ASSERT_NE(hh.game.Screen().GetPixel(x, y), 10) << x << "," << y;
                }
            } else {
                hh.Set(0x39, true);
            }
        });
        h.Run();
        EXPECT_TRUE(checked);
        EXPECT_EQ(h.game.JoinedCount(), 2);
        EXPECT_FALSE(h.game.Players()[2].joined);
    }
}

// With two worms the first crash ends the round and gives one point. Scores rise by one at a time,
// so the winner stops at exactly 10.
TEST(GameFlow, TwoPlayersScoreOnePointPerRoundUntilTen)
{
    Harness h(JoinThenHoldSpace({0, 1}));
    std::vector<RoundRecord> rounds;
    RecordRounds(h, rounds);
    h.Run();
    ASSERT_FALSE(rounds.empty());
    std::vector<int> before(6, 0);
    for (const auto& r : rounds) {
        int gained = 0;
        for (int i = 0; i < 6; ++i)
            gained += r.scoresAtEnd[static_cast<size_t>(i)] - before[static_cast<size_t>(i)];
        EXPECT_EQ(gained, 1) << "the round ends at the first crash with a point for the survivor";
        ASSERT_GE(r.survivor, 0);
        EXPECT_EQ(r.scoresAtEnd[static_cast<size_t>(r.survivor)], before[static_cast<size_t>(r.survivor)] + 1);
        before = r.scoresAtEnd;
    }
    EXPECT_EQ(h.states.back(), GameState::FinalBoard);
    EXPECT_EQ(*std::max_element(before.begin(), before.end()), 10);
    // No earlier round may have reached the limit, otherwise the game went on too long.
    for (size_t k = 0; k + 1 < rounds.size(); ++k)
        EXPECT_LT(*std::max_element(rounds[k].scoresAtEnd.begin(), rounds[k].scoresAtEnd.end()), 10);
}

// A crash gives a point to each worm still alive: with six worms that is 5, then 4, 3, 2 and 1, or
// 15 a round, of which the survivor takes 5. The limits of 10 for two players and 50 for six both
// equal 10 times the number of opponents.
TEST(GameFlow, SixPlayersGiveTheSurvivorFivePointsAndEndAtFifty)
{
    Harness h(JoinThenHoldSpace({0, 1, 2, 3, 4, 5}));
    std::vector<RoundRecord> rounds;
    RecordRounds(h, rounds);
    h.Run();
    ASSERT_EQ(h.states.back(), GameState::FinalBoard);
    std::vector<int> before(6, 0);
    for (const auto& r : rounds) {
        int gained = 0;
        for (int i = 0; i < 6; ++i)
            gained += r.scoresAtEnd[static_cast<size_t>(i)] - before[static_cast<size_t>(i)];
        EXPECT_EQ(gained, 5 + 4 + 3 + 2 + 1);
        ASSERT_GE(r.survivor, 0);
        EXPECT_EQ(r.scoresAtEnd[static_cast<size_t>(r.survivor)] - before[static_cast<size_t>(r.survivor)], 5);
        before = r.scoresAtEnd;
    }
    // Scores can rise by up to 5 in a round and so pass the limit without hitting it: 48 becomes
    // 53.
    EXPECT_GE(*std::max_element(before.begin(), before.end()), 50);
    for (size_t k = 0; k + 1 < rounds.size(); ++k)
        EXPECT_LT(*std::max_element(rounds[k].scoresAtEnd.begin(), rounds[k].scoresAtEnd.end()), 50);
}

TEST(GameFlow, EscBetweenRoundsReturnsToTheTitleWithScoresCleared)
{
    bool sawTitleAgain = false;
    auto join = JoinThenHoldSpace({0, 1});
    Harness h([&](Harness& hh, long tick) {
        if (hh.state == GameState::BetweenRounds) {
            // Space comes up before Esc goes down, so that Esc is the one key that can end this
            // screen.
            hh.Set(0x39, false);
            hh.Set(0x01, true);
            return;
        }
        // More than one recorded state tells the return to the title from the title at the start,
        // where the join script still has to press Space.
        if (hh.state == GameState::Title && hh.states.size() > 1) {
            sawTitleAgain = true;
            for (int s : hh.Scores())
                EXPECT_EQ(s, 0);
            EXPECT_EQ(hh.game.JoinedCount(), 0);
            throw CQuit{};
        }
        join(hh, tick);
    });
    h.Run();
    EXPECT_TRUE(sawTitleAgain);
}

// Holds Esc for 99 ticks on the final board, which must not leave it. On tick 100 Esc comes up and
// Space goes down, leading to the closing screen, where Esc does work and ends the game with
// result 0.
TEST(GameFlow, EscOnTheFinalBoardIsIgnoredUntilSpace)
{
    long finalTicks = 0;
    auto join = JoinThenHoldSpace({0, 1});
    Harness h([&](Harness& hh, long tick) {
        if (hh.state == GameState::FinalBoard) {
            hh.Set(0x39, false);
            hh.Set(0x01, ++finalTicks < 100);
            if (finalTicks >= 100)
                hh.Set(0x39, true);
            return;
        }
        if (hh.state == GameState::Closing) {
            hh.Set(0x39, false);
            hh.Set(0x01, true);
            return;
        }
        join(hh, tick);
        // Comes after the join script, which has just pressed Space in this same tick, and so
        // overrides it.
        if (hh.state == GameState::Round)
            hh.Set(0x39, false); // so that the final board has to wait for Space
    });
    EXPECT_EQ(h.Run(), 0);
    ASSERT_GE(h.states.size(), 3u);
    // The last three states are counted from the end, because the number of rounds played before
    // them is not fixed here.
    EXPECT_EQ(h.states[h.states.size() - 3], GameState::FinalBoard);
    EXPECT_EQ(h.states[h.states.size() - 2], GameState::Closing);
    EXPECT_EQ(h.states.back(), GameState::Exit);
    EXPECT_GE(finalTicks, 100);
}

// Two separate games with the same input must agree in scores, tick count and every pixel. A
// clock, an unseeded random source or state left over from the first game would break this.
TEST(GameFlow, TheSameInputsGiveTheSameGame)
{
    auto play = [] {
        // Six players, some of whom steer now and then.
        auto join = JoinThenHoldSpace({0, 1, 2, 3, 4, 5});
        // The join script is captured by value and the lambda is mutable, so each game begins with
        // its step counter at 0.
        Harness h([join](Harness& hh, long tick) mutable {
            join(hh, tick);
            if (hh.state == GameState::Round) {
                // The tick number alone decides the steering. Player 0's key is down for ticks 0
                // to 39 of each 120, player 3's for ticks 25 to 49 of each 100, and the mouse
                // button for the second 30 of each 60.
                hh.Set(kLeftKeys[0], (tick / 40) % 3 == 0);
                hh.Set(kRightKeys[3], (tick / 25) % 4 == 1);
                hh.io.SetMouseButtons((tick / 30) % 2 ? 2u : 0u);
            }
            if (hh.states.size() > 12)
                throw CQuit{};
        });
        h.Run();
        return std::make_tuple(h.Scores(), h.io.Ticks(), h.game.Screen());
    };
    auto first = play();
    auto second = play();
    EXPECT_EQ(std::get<0>(first), std::get<0>(second));
    EXPECT_EQ(std::get<1>(first), std::get<1>(second));
    EXPECT_TRUE(std::get<2>(first) == std::get<2>(second));
}

// The tick's rules, on a game object set up by hand.
class TickRules : public ::testing::Test {
protected:
    // Gives io no script, since these tests do not call Run.
    TickRules() : io(nullptr), game(io, controls) {}

    // Puts a live worm at an exact position with a matching head cell. It neither draws anything
    // nor changes the score or the game's counts, so a test that calls Tick follows it with
    // SetCounts. A heading of pi/2 points right.
    CPlayer& Place(int i, float x, float y, float heading)
    {
        CPlayer& p = game.Players()[static_cast<size_t>(i)];
        p.joined = true;
        p.out = false;
        p.x = x;
        p.y = y;
        p.heading = heading;
        // The head cell is the position cut to whole pixels, so 555.5 gives 555. Previous and
        // current cell start out equal, as if the worm had not moved yet.
        p.headX = p.prevX = static_cast<std::int16_t>(x);
        p.headY = p.prevY = static_cast<std::int16_t>(y);
        // Long enough to keep gaps out of tests that run for a few ticks.
        p.gapTimer = 250;
        p.gapLength = 9;
        p.dot.fill(static_cast<std::uint8_t>(8 + i));
        return p;
    }

    CControls controls;
    CHeadlessIo io;
    CZwirbel game;
};

// 556 is the last head column inside the field. The first tick brings the worm there; the second
// would need 557, so it crashes and Tick returns false to report the end of the round.
TEST_F(TickRules, AWormHeadingRightFrom555AndAHalfLivesAt556AndCrashesAt557)
{
    CPlayer& worm = Place(0, 555.5f, 200.0f, static_cast<float>(M_PI / 2));
    Place(1, 100.0f, 100.0f, 0.0f);
    game.SetCounts(2, 2);
    EXPECT_TRUE(game.Tick());
    EXPECT_FALSE(worm.out);
    EXPECT_EQ(worm.headX, 556);
    EXPECT_FALSE(game.Tick()) << "the crash leaves one worm: the round ends";
    EXPECT_TRUE(worm.out);
    EXPECT_EQ(worm.headX, 556) << "after a crash the head cell stays";
    EXPECT_EQ(game.Players()[1].score, 1);
}

// The head is 3 by 3 pixels. At (100, 100) it covers 100 to 102, and one step right brings in
// column 103, of which the two corner pixels are tested and the middle one is not. A diagonal step
// tests the one outer corner, (103, 103).
TEST_F(TickRules, OnlyTheLeadingEdgeOfTheMovedHeadIsTested)
{
    struct Case {
        const char* what;
        float x, y;          // the new exact position; the head cell is (100, 100)
        int px, py, colour;  // one pixel put on the screen first
        bool crash;
    } cases[] = {
        {"right: top corner", 101.2f, 100.4f, 103, 100, 8, true},
        {"right: bottom corner", 101.2f, 100.4f, 103, 102, 8, true},
        {"right: middle row untested", 101.2f, 100.4f, 103, 101, 8, false},
        {"left: new column", 99.5f, 100.4f, 99, 100, 9, true},
        {"down: bottom corners", 100.4f, 101.2f, 102, 103, 8, true},
        {"down: middle untested", 100.4f, 101.2f, 101, 103, 8, false},
        {"up: top corner", 100.4f, 99.5f, 100, 99, 8, true},
        {"diagonal: the one corner", 101.2f, 101.2f, 103, 103, 8, true},
        {"diagonal: other column pixel", 101.2f, 101.2f, 103, 101, 8, false},
        {"diagonal: other row pixel", 101.2f, 101.2f, 101, 103, 8, false},
        {"up-left diagonal corner", 99.5f, 99.5f, 99, 99, 8, true},
        {"no new pixel tests nothing", 100.9f, 100.9f, 100, 100, 8, false},
        {"border colour 7 is free space", 101.2f, 100.4f, 103, 100, 7, false},
        {"panel colour 14 is an obstacle", 101.2f, 100.4f, 103, 100, 14, true},
    };
    for (const auto& c : cases) {
        // A pixel or trail left by the previous case would count as an obstacle in this one.
        game.Screen().Clear(0);
        // An accepted move shifts the head cell, so each case puts it back to (100, 100).
        CPlayer& p = Place(0, 100.0f, 100.0f, 0.0f);
        game.Screen().PutPixel(c.px, c.py, c.colour);
        // Moves the exact position while the head cell stays behind, which is what CheckMove
        // compares. At 100.9 both still give cell 100, so there is no new pixel to test.
        p.x = c.x;
        p.y = c.y;
        EXPECT_EQ(game.CheckMove(0), c.crash) << c.what;
        // An accepted move also brings the head cell up to the new position.
        if (!c.crash)
            EXPECT_EQ(p.headX, static_cast<int>(c.x)) << c.what;
    }
}

// Head cells run from 0 to 556 across and from 0 to 477 down. The conversion to int drops the
// fraction, so -0.5 becomes 0 and passes while -1.0 becomes -1 and crashes; likewise 556.9 passes
// and 557.0 does not.
TEST_F(TickRules, TheFieldEdgesAreCrashesButTruncationTowardZeroKeepsMinusAHalfInside)
{
    struct Case {
        float x, y;
        bool crash;
    } cases[] = {{-1.0f, 200, true}, {-0.5f, 200, false}, {557.0f, 200, true}, {556.9f, 200, false},
                 {200, -1.2f, true},  {200, 478.0f, true}, {200, 477.9f, false}};
    for (const auto& c : cases) {
        game.Screen().Clear(0);
        CPlayer& p = Place(0, std::max(0.0f, c.x), std::max(0.0f, c.y), 0.0f);
        // Holds the starting cell inside the field, so the step under test is the one across the
        // edge: for 557.0 the head starts at 556.
        p.headX = static_cast<std::int16_t>(std::clamp(static_cast<int>(c.x), 0, 556));
        p.headY = static_cast<std::int16_t>(std::clamp(static_cast<int>(c.y), 0, 477));
        p.x = c.x;
        p.y = c.y;
        EXPECT_EQ(game.CheckMove(0), c.crash) << c.x << "," << c.y;
    }
}

// Players are handled one after the other within a tick. Player 0's crash gives a point to players
// 1 and 2, since player 1 is still alive at that moment; player 1's crash then gives one more to
// player 2. That makes 0, 1 and 2.
TEST_F(TickRules, CrashesInOneTickScoreInPlayerOrder)
{
    // Players 0 and 1 both run into the edge in the same tick; player 2 survives.
    Place(0, 556.5f, 100.0f, static_cast<float>(M_PI / 2));
    Place(1, 556.5f, 300.0f, static_cast<float>(M_PI / 2));
    Place(2, 100.0f, 100.0f, 0.0f);
    game.SetCounts(3, 3);
    EXPECT_FALSE(game.Tick());
    EXPECT_EQ(game.Players()[0].score, 0);
    EXPECT_EQ(game.Players()[1].score, 1) << "the later crash scores for the earlier one";
    EXPECT_EQ(game.Players()[2].score, 2);
    EXPECT_EQ(game.TickWait(), 15);
}

TEST_F(TickRules, AGapLeavesAHoleAndTheRoundSetUpKeepsTheGapState)
{
    CPlayer& worm = Place(0, 100.5f, 200.0f, static_cast<float>(M_PI / 2));
    // The second worm keeps the round going and runs right along row 50, clear of the row
    // examined.
    Place(1, 50.0f, 50.0f, static_cast<float>(M_PI / 2));
    game.SetCounts(2, 2);
    // The timer counts down and the worm leaves no trail while the gap lasts. Sixty ticks are
    // enough for trail, the gap and trail again.
    worm.gapTimer = 30;
    worm.gapLength = 10;
    for (int t = 0; t < 60; ++t)
        ASSERT_TRUE(game.Tick());
    // Row 201 is the middle row of the head: the trail with one hole.
    std::vector<int> row;
    for (int x = 101; x < 160; ++x)
        row.push_back(game.Screen().GetPixel(x, 201));
    int holes = 0, holeWidth = 0;
    for (size_t k = 0; k < row.size(); ++k) {
        if (row[k] == 0) {
            ++holeWidth;
            // A hole starts at an empty pixel that follows a drawn one, or at the start of the
            // row.
            if (k == 0 || row[k - 1] != 0)
                ++holes;
        }
    }
    EXPECT_EQ(holes, 1);
    // A gap of 10 ticks gives about 10 empty pixels; the range leaves room for rounding and for
    // the width of the head.
    EXPECT_GE(holeWidth, 8);
    EXPECT_LE(holeWidth, 12);
    EXPECT_GE(worm.gapTimer, 60) << "a fresh timer was drawn when the gap ended";

    worm.gapTimer = 4; // in the middle of a gap when the round ends
    worm.gapLength = 9;
    // Setting up a round draws a new position and heading but leaves the gap fields alone, so a
    // gap cut short by the end of one round goes on in the next. The reference to the worm stays
    // valid, as the player object is reused.
    game.SetUpRound();
    EXPECT_EQ(worm.gapTimer, 4);
    EXPECT_EQ(worm.gapLength, 9);
    // New heads start well away from the edges, which leaves the players time to turn before they
    // can hit one.
    EXPECT_GE(worm.headX, 100);
    EXPECT_LE(worm.headX, 460);
    EXPECT_GE(worm.headY, 100);
    EXPECT_LE(worm.headY, 379);
    EXPECT_GE(worm.heading, 0.0f);
    EXPECT_LT(worm.heading, 3.1415f);
}
