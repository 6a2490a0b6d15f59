/*
 * Runs the game as a chain of screens: the method of a state draws, waits for keys and returns the
 * state that follows, until Exit. Time passes inside Wait, which also brings in the key changes
 * and may throw CQuit. The screen memory doubles as the collision map: worms are painted into it
 * and CheckMove reads the pixels back, so what is drawn decides who crashes. The joined and out
 * flags and the counts m_joined and m_inRound describe the same players and must change together.
 */
#include "game/Game.h"

#include <cmath>
#include <string>

#include "game/Palette.h"

namespace zwirbel {

namespace {

constexpr const char* kLegends[CZwirbel::kPlayers] = {
    "(1 Q)", "(L.Ctrl L.Alt)", "(M ,)", "(L.Arrow D.Arrow)", "(/ *)", "(L.Mouse R.Mouse)",
};

constexpr int kPollMs = 10;        // how often a screen that waits for a key looks again
constexpr int kPauseMs = 1000;     // the pause before a screen listens for keys
constexpr int kBlinkMs = 50;
constexpr int kBlinks = 8;

// Gives 8 to 13 for players 0 to 5. Free colours end at 7 in CheckMove, so a trail is an obstacle
// to its owner as well as to the others.
int PlayerColour(int i)
{
    return 8 + i;
}

const CSurface::Image3 kBlack{};

} // namespace

CZwirbel::CZwirbel(IGameIo& io, CControls& controls) : m_io(io), m_controls(controls) {}

void CZwirbel::Wait(int milliseconds)
{
    m_io.Wait(m_screen, milliseconds, m_controls);
}

int CZwirbel::Run()
{
    try {
        StartUp();
        GameState state = GameState::Title;
        while (state != GameState::Exit) {
            if (onState)
                onState(state);
            switch (state) {
            case GameState::Title: state = Title(); break;
            case GameState::Joining: state = Joining(); break;
            case GameState::Round: state = Round(); break;
            case GameState::BetweenRounds: state = BetweenRounds(); break;
            case GameState::FinalBoard: state = FinalBoard(); break;
            case GameState::Closing: state = Closing(); break;
            case GameState::Exit: break;
            }
        }
        // The loop stops before it can report Exit, so the report is made here; a CQuit skips it.
        if (onState)
            onState(GameState::Exit);
    } catch (const CQuit&) {
    }
    return 0;
}

// The generator is not seeded, so the order of the Random calls fixes the whole sequence: adding
// or moving one changes the starts and gaps that follow.
void CZwirbel::StartUp()
{
    for (int i = 0; i < kPlayers; ++i) {
        CPlayer& p = m_players[static_cast<size_t>(i)];
        // Paints a 3 by 3 block in the corner and reads it back as the player's head image; the
        // last Bar of the method blacks the corner out again.
        m_screen.Bar(0, 0, 2, 2, PlayerColour(i));
        p.dot = m_screen.GetImage(0, 0);
        p.saved = kBlack;
        // 100 to 299 ticks for the timer, and 7 to 11 for the length below.
        p.gapTimer = static_cast<std::int16_t>(m_random.Random(200) + 100);
        p.gapLength = static_cast<std::int16_t>(m_random.Random(5) + 7);
    }
    m_screen.Bar(0, 0, 2, 2, 0);
}

void CZwirbel::ResetGame()
{
    m_joined = 0;
    m_inRound = 0;
    for (auto& p : m_players) {
        p.out = true;
        p.score = 0;
        p.joined = false;
    }
}

GameState CZwirbel::Title()
{
    m_screen.Clear(0);
    m_text.SetStyle(CText::Font::Script);
    m_text.OutTextXY(m_screen, 60, 170, "Zwirbel !", kTextColour);
    // The scores outlive the Closing screen and are wiped on the return to this one.
    ResetGame();
    Wait(kPauseMs);
    for (;;) {
        if (m_controls.Esc())
            return GameState::Exit;
        if (m_controls.Space())
            return GameState::Joining;
        Wait(kPollMs);
    }
}

// Does not look at the joined flag: a second call for the same player would count him twice, so
// Joining tests it first. The same holds for Leave.
void CZwirbel::Join(int i)
{
    CPlayer& p = m_players[static_cast<size_t>(i)];
    p.joined = true;
    p.out = false;
    ++m_joined;
    ++m_inRound;
    m_text.SetStyle(CText::Font::Bitmap, 2);
    m_text.OutTextXY(m_screen, 240, 50 + 50 * i, "READY", PlayerColour(i));
}

void CZwirbel::Leave(int i)
{
    CPlayer& p = m_players[static_cast<size_t>(i)];
    p.joined = false;
    p.out = true;
    --m_joined;
    --m_inRound;
    m_screen.Bar(240, 50 + 50 * i, 400, 99 + 50 * i, 0);
}

GameState CZwirbel::Joining()
{
    m_screen.Clear(0);
    m_text.SetStyle(CText::Font::Bitmap, 1);
    for (int i = 0; i < kPlayers; ++i)
        m_text.OutTextXY(m_screen, 80, 50 + 50 * i, kLegends[i], PlayerColour(i));
    for (;;) {
        if (m_controls.Esc())
            return GameState::Exit;
        m_io.PollMouse(m_controls);
        m_controls.ReadMouse();
        for (int i = 0; i < kPlayers; ++i) {
            // Two separate tests: with both keys held the player joins and leaves again.
            if (m_controls.PlayerLeft(i) && !m_players[static_cast<size_t>(i)].joined)
                Join(i);
            if (m_controls.PlayerRight(i) && m_players[static_cast<size_t>(i)].joined)
                Leave(i);
        }
        if (m_controls.Space() && m_joined > 1)
            return GameState::Round;
        Wait(kPollMs);
    }
}

void CZwirbel::DrawPlayingScreen()
{
    m_screen.Clear(0);
    // Colours 7 down to 4 in columns 559 to 562, none of them an obstacle; the right wall is the
    // coordinate test in CheckMove.
    for (int k = 0; k < 4; ++k)
        m_screen.Line(559 + k, 0, 559 + k, 479, 7 - k);
    m_screen.Bar(563, 0, 639, 479, kBorderColour);
    m_text.SetStyle(CText::Font::Script);
    for (int i = 0; i < kPlayers; ++i)
        if (m_players[static_cast<size_t>(i)].joined)
            m_text.OutTextXY(m_screen, 572, 80 * i, std::to_string(m_players[static_cast<size_t>(i)].score),
                             PlayerColour(i));
}

void CZwirbel::DrawScore(int i)
{
    m_screen.Bar(569, 80 * i, 639, 80 * i + 79, kBorderColour);
    m_text.SetStyle(CText::Font::Script);
    m_text.OutTextXY(m_screen, 572, 80 * i, std::to_string(m_players[static_cast<size_t>(i)].score),
                     PlayerColour(i));
}

void CZwirbel::SetUpRound()
{
    DrawPlayingScreen();
    for (int i = 0; i < kPlayers; ++i) {
        CPlayer& p = m_players[static_cast<size_t>(i)];
        if (!p.joined)
            continue;
        p.x = static_cast<float>(m_random.Random(361) + 100);
        p.y = static_cast<float>(m_random.Random(280) + 100);
        p.headX = p.prevX = static_cast<std::int16_t>(p.x);
        p.headY = p.prevY = static_cast<std::int16_t>(p.y);
        // Eight blinks of 50 ms on and 50 ms off, so 0.8 seconds for one player before the next is
        // placed.
        for (int blink = 0; blink < kBlinks; ++blink) {
            m_screen.PutImage(p.headX, p.headY, p.dot);
            Wait(kBlinkMs);
            m_screen.PutImage(p.headX, p.headY, kBlack);
            Wait(kBlinkMs);
        }
        m_screen.PutImage(p.headX, p.headY, p.dot);
        // 0 to 3.1414, the half circle where the sine is not negative, so no worm starts out
        // towards the left.
        p.heading = static_cast<float>(m_random.Random(31415) / kHeadingDivisor);
    }
}

bool CZwirbel::CheckMove(int i)
{
    CPlayer& p = m_players[static_cast<size_t>(i)];
    const int xi = static_cast<int>(p.x); // truncation toward zero
    const int yi = static_cast<int>(p.y);
    // Equality is enough because a tick moves a worm by at most one pixel on an axis. Truncation
    // makes 0 of -0.6, so the left wall is met at x = -1.0 or below. At 557 the head would reach
    // column 559, the first shaded line.
    if (xi == -1 || xi == 557 || yi == -1 || yi == 478)
        return true;

    // Tests just the leading corners of the new head, which lie outside the old one, so a worm
    // does not hit its own head. From (100,100) to (101,100) it looks at (103,100) and (103,102);
    // to (101,101) at (103,103) alone. If the truncated position stays the same, nothing is
    // tested.
    const int dx = xi - p.headX;
    const int dy = yi - p.headY;
    auto obstacle = [&](int x, int y) { return m_screen.GetPixel(x, y) > 7; };
    bool crash = false;
    if (dx != 0) {
        const int column = dx < 0 ? xi : xi + 2;
        if (dy == -1)
            crash = obstacle(column, yi);
        else if (dy == 1)
            crash = obstacle(column, yi + 2);
        else
            crash = obstacle(column, yi) || obstacle(column, yi + 2);
    } else if (dy == -1) {
        crash = obstacle(xi, yi) || obstacle(xi + 2, yi);
    } else if (dy == 1) {
        crash = obstacle(xi, yi + 2) || obstacle(xi + 2, yi + 2);
    }
    if (!crash) {
        p.headX = static_cast<std::int16_t>(xi);
        p.headY = static_cast<std::int16_t>(yi);
    }
    return crash;
}

void CZwirbel::Crash(int i)
{
    // Set before the loop so that the crashed worm earns nothing. With three in the round, the
    // first crash gives two players a point and the second gives one.
    m_players[static_cast<size_t>(i)].out = true;
    --m_inRound;
    for (int j = 0; j < kPlayers; ++j) {
        CPlayer& other = m_players[static_cast<size_t>(j)];
        if (!other.out) {
            ++other.score;
            DrawScore(j);
        }
    }
}

// The timer counts down, and from gapLength to 0 the head moves without leaving a trail. With
// length 7 the gap takes the eight ticks at 7, 6 and so on to 0.
void CZwirbel::DrawWorm(int i)
{
    CPlayer& p = m_players[static_cast<size_t>(i)];
    if (p.gapTimer > p.gapLength) {
        m_screen.PutImage(p.headX, p.headY, p.dot);
        // Taken after the head is drawn, so the first tick of a gap puts the solid head back and
        // the trail keeps its end.
        p.saved = m_screen.GetImage(p.headX, p.headY);
        --p.gapTimer;
    } else {
        if (p.gapTimer == 0) {
            p.gapTimer = static_cast<std::int16_t>(m_random.Random(200) + 100);
            p.gapLength = static_cast<std::int16_t>(m_random.Random(5) + 7);
        } else {
            --p.gapTimer;
        }
        // Old and new head overlap, so the old one must be replaced before the new background is
        // saved; otherwise its pixels would be saved along and stay behind in the gap.
        m_screen.PutImage(p.prevX, p.prevY, p.saved);
        p.saved = m_screen.GetImage(p.headX, p.headY);
        m_screen.PutImage(p.headX, p.headY, p.dot);
    }
    p.prevX = p.headX;
    p.prevY = p.headY;
}

// Runs after the move, so a turn takes effect in the next tick. A step is about 2 degrees, a full
// circle about 180 ticks; both keys together cancel out.
void CZwirbel::Steer(int i)
{
    CPlayer& p = m_players[static_cast<size_t>(i)];
    if (i == CControls::kMousePlayer) {
        m_io.PollMouse(m_controls);
        m_controls.ReadMouse();
    }
    if (m_controls.PlayerLeft(i))
        p.heading = static_cast<float>(p.heading + static_cast<double>(kTurnStep));
    if (m_controls.PlayerRight(i))
        p.heading = static_cast<float>(p.heading - static_cast<double>(kTurnStep));
}

// Worms move in player order, and a later one already meets the new heads of the earlier ones.
bool CZwirbel::Tick()
{
    for (int i = 0; i < kPlayers; ++i) {
        CPlayer& p = m_players[static_cast<size_t>(i)];
        if (p.out)
            continue;
        // The float position takes the double-precision step, as C does for x += sin(h).
        p.x = static_cast<float>(p.x + std::sin(static_cast<double>(p.heading)));
        p.y = static_cast<float>(p.y + std::cos(static_cast<double>(p.heading)));
        if (CheckMove(i)) {
            Crash(i);
            // Ends the tick at once, so players further on do not move. With more worms left, the
            // crashed one is drawn once more at its last free position.
            if (m_inRound <= 1)
                return false;
        }
        DrawWorm(i);
        Steer(i);
    }
    return true;
}

bool CZwirbel::GameOver() const
{
    // The target is ten points for each opponent: 10 with two players, 50 with six.
    for (const auto& p : m_players)
        if (p.score > 10 * m_joined - 11)
            return true;
    return false;
}

GameState CZwirbel::Round()
{
    SetUpRound();
    for (;;) {
        bool goesOn = Tick();
        if (!goesOn)
            break;
        // Worked out anew after each tick: 12 ms with six worms, 14 ms with two.
        Wait(TickWait());
    }
    return GameOver() ? GameState::FinalBoard : GameState::BetweenRounds;
}

// Brings the crashed players back, which SetUpRound does not do; without it Tick would skip them.
GameState CZwirbel::BetweenRounds()
{
    for (auto& p : m_players)
        if (p.joined)
            p.out = false;
    m_inRound = m_joined;
    Wait(kPauseMs);
    for (;;) {
        if (m_controls.Space())
            return GameState::Round;
        if (m_controls.Esc())
            return GameState::Title;
        Wait(kPollMs);
    }
}

GameState CZwirbel::FinalBoard()
{
    while (!m_controls.Space())
        Wait(kPollMs);
    return GameState::Closing;
}

GameState CZwirbel::Closing()
{
    m_screen.Clear(0);
    m_text.SetStyle(CText::Font::Script);
    m_text.OutTextXY(m_screen, 180, 400, "KONEC HRY", kTextColour);
    m_text.SetStyle(CText::Font::Bitmap, 2);
    for (int i = 0; i < kPlayers; ++i)
        if (m_players[static_cast<size_t>(i)].joined)
            m_text.OutTextXY(m_screen, 250, 80 + 40 * i, std::to_string(m_players[static_cast<size_t>(i)].score),
                             PlayerColour(i));
    Wait(kPauseMs);
    for (;;) {
        if (m_controls.Space())
            return GameState::Title;
        if (m_controls.Esc())
            return GameState::Exit;
        Wait(kPollMs);
    }
}

} // namespace zwirbel
