#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "game/Controls.h"
#include "game/GameIo.h"
#include "game/Random.h"
#include "game/Surface.h"
#include "game/Text.h"

namespace zwirbel {

struct CPlayer {
    float x = 0, y = 0;     // exact head position; the head covers x..x+2, y..y+2
    float heading = 0;      // radians; 0 points down the screen, growing values turn left
    std::int16_t headX = 0, headY = 0;  // where the head was last drawn and tested
    std::int16_t prevX = 0, prevY = 0;  // the head cell of the tick before
    std::int16_t gapTimer = 0;          // ticks left before the next gap
    std::int16_t gapLength = 0;         // the timer value at which a gap begins
    std::int16_t score = 0;
    bool joined = false;
    bool out = true;
    CSurface::Image3 dot{};
    CSurface::Image3 saved{};
};

enum class GameState { Title, Joining, Round, BetweenRounds, FinalBoard, Closing, Exit };

// The rules and the flow of screens, from start-up to the exit code.
class CZwirbel {
public:
    static constexpr int kPlayers = 6;
    static constexpr float kTurnStep = 0.035f;
    static constexpr double kHeadingDivisor = 10000.0;

    CZwirbel(IGameIo& io, CControls& controls);

    // Start-up, then the screens until the exit; returns the exit code (0).
    int Run();

    // Called on entering every state (for tests and for the headless runner).
    std::function<void(GameState)> onState;

    // The pieces of a round, public so that their rules can be exercised one at a time.
    void StartUp();
    void ResetGame();
    void SetUpRound();
    // One movement tick of every worm in the round; false once the round has ended.
    bool Tick();
    // Checks player i's move to its new x and y; true (and the worm untouched) on a crash.
    bool CheckMove(int i);
    void Crash(int i);
    int TickWait() const { return 15 - m_inRound / 2; }
    bool GameOver() const;

    std::array<CPlayer, kPlayers>& Players() { return m_players; }
    const std::array<CPlayer, kPlayers>& Players() const { return m_players; }
    int JoinedCount() const { return m_joined; }
    int InRoundCount() const { return m_inRound; }
    void SetCounts(int joined, int inRound)
    {
        m_joined = joined;
        m_inRound = inRound;
    }
    CSurface& Screen() { return m_screen; }
    const CSurface& Screen() const { return m_screen; }

private:
    GameState Title();
    GameState Joining();
    GameState Round();
    GameState BetweenRounds();
    GameState FinalBoard();
    GameState Closing();

    void Wait(int milliseconds);
    void Join(int i);
    void Leave(int i);
    void DrawPlayingScreen();
    void DrawScore(int i);
    void DrawWorm(int i);
    void Steer(int i);

    IGameIo& m_io;
    CControls& m_controls;
    CSurface m_screen;
    CText m_text;
    CBorlandRandom m_random;
    std::array<CPlayer, kPlayers> m_players{};
    int m_joined = 0;
    int m_inRound = 0;
};

} // namespace zwirbel
