#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/GameIo.h"

namespace zwirbel {

// The game on an off-screen surface. Time is counted in ticks: one tick is one wait of the
// game (a movement tick in a round, one look at the keys on a screen that waits for them, a
// step of a blink or a pause). Before each tick, the step function may change the controls.
class CHeadlessIo : public IGameIo {
public:
    using Step = std::function<void(long tick, const CSurface& screen, CControls& controls)>;

    explicit CHeadlessIo(Step step, long maxTicks = 5'000'000) : m_step(std::move(step)), m_maxTicks(maxTicks) {}

    void Wait(const CSurface& screen, int milliseconds, CControls& controls) override;
    void PollMouse(CControls& controls) override { controls.SetMouseButtons(m_mouseButtons); }

    void SetMouseButtons(unsigned buttons) { m_mouseButtons = buttons; }
    long Ticks() const { return m_tick; }
    long Milliseconds() const { return m_milliseconds; }

private:
    Step m_step;
    long m_maxTicks;
    long m_tick = 0;
    long m_milliseconds = 0;
    unsigned m_mouseButtons = 0;
};

// A script for the headless game, one line per change:
//   TICK down KEY | TICK up KEY | TICK mouse BITS | TICK shot FILE.png | TICK quit
// KEY is one of esc space 1 q ctrl alt rctrl ralt m comma left down slash kpslash kpstar, or a
// raw keyboard-port byte such as 0x1d. Lines starting with # are comments.
class CInputScript {
public:
    struct Action {
        enum class Kind { Bytes, Mouse, Shot, Quit } kind;
        std::vector<std::uint8_t> bytes;
        unsigned mouse = 0;
        std::string file;
    };

    // Returns false with a message naming the line for anything it does not understand.
    bool Parse(const std::string& text, std::string& error);
    // Applies the actions of this tick; returns false when the script asks to quit.
    bool Apply(long tick, const CSurface& screen, CControls& controls, CHeadlessIo& io) const;

    // The keyboard-port bytes of pressing or releasing a named key.
    static bool KeyBytes(const std::string& name, bool down, std::vector<std::uint8_t>& bytes);

private:
    std::multimap<long, Action> m_actions;
};

} // namespace zwirbel
