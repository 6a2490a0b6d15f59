/*
 * Plays the game without a window or real waiting: a wait calls the step function, counts one tick
 * and adds up the milliseconds it would have taken. CInputScript turns a text into actions stored
 * by tick, and Apply carries out those of one tick, so a step function can drive the keys, the
 * mouse and the screenshots from it.
 */
#include "game/Headless.h"

#include <cstdio>
#include <sstream>

#include "game/Png.h"

namespace zwirbel {

void CHeadlessIo::Wait(const CSurface& screen, int milliseconds, CControls& controls)
{
    // Tested before the step, so with a limit of 100 the step function sees ticks 0 to 99 and the
    // next wait throws.
    if (m_tick >= m_maxTicks)
        throw CQuit{};
    if (m_step)
        m_step(m_tick, screen, controls);
    ++m_tick;
    m_milliseconds += milliseconds;
}

namespace {

struct NamedKey {
    const char* name;
    std::uint8_t code;
    bool extended; // sent with the E0h prefix, as the keyboard sends grey keys
};

constexpr NamedKey kKeys[] = {
    {"esc", 0x01, false},   {"space", 0x39, false}, {"1", 0x02, false},     {"q", 0x10, false},
    {"ctrl", 0x1D, false},  {"alt", 0x38, false},   {"rctrl", 0x1D, true},  {"ralt", 0x38, true},
    {"m", 0x32, false},     {"comma", 0x33, false}, {"left", 0x4B, true},   {"down", 0x50, true},
    {"slash", 0x35, false}, {"kpslash", 0x35, true}, {"kpstar", 0x37, false},
};

} // namespace

// Appends to bytes and leaves them alone when it returns false. Pressing "left" gives E0 4B,
// releasing it E0 CB.
bool CInputScript::KeyBytes(const std::string& name, bool down, std::vector<std::uint8_t>& bytes)
{
    for (const auto& key : kKeys) {
        if (name == key.name) {
            if (key.extended)
                bytes.push_back(0xE0);
            bytes.push_back(static_cast<std::uint8_t>(down ? key.code : key.code | 0x80));
            return true;
        }
    }
    // A raw byte goes out as written, whether the verb is down or up: releasing 0x1d takes 0x9d.
    if (name.size() > 2 && name[0] == '0' && (name[1] == 'x' || name[1] == 'X')) {
        char* end = nullptr;
        unsigned long value = std::strtoul(name.c_str() + 2, &end, 16);
        if (*end == '\0' && value <= 0xFF) {
            bytes.push_back(static_cast<std::uint8_t>(value));
            return true;
        }
    }
    return false;
}

// Stops at the first bad line; actions of the lines before it stay stored.
bool CInputScript::Parse(const std::string& text, std::string& error)
{
    std::istringstream in(text);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        // Cuts at a # anywhere in the line, so a file name cannot contain one. Lines left blank
        // are skipped but still counted for the messages.
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string tickText, verb, argument;
        if (!(words >> tickText))
            continue;
        words >> verb >> argument;
        char* end = nullptr;
        long tick = std::strtol(tickText.c_str(), &end, 10);
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        if (*end != '\0' || tick < 0)
            return fail("a tick must be a number, not \"" + tickText + "\"");
        Action action{Action::Kind::Quit, {}, 0, {}};
        if (verb == "down" || verb == "up") {
            action.kind = Action::Kind::Bytes;
            if (!KeyBytes(argument, verb == "down", action.bytes))
                return fail("unknown key \"" + argument + "\"");
        } else if (verb == "mouse") {
            action.kind = Action::Kind::Mouse;
            // Base 0 also takes hexadecimal, so 3 and 0x3 both mean left and right.
            unsigned long bits = std::strtoul(argument.c_str(), &end, 0);
            if (argument.empty() || *end != '\0' || bits > 7)
                return fail("mouse takes the button bits 0 to 7");
            action.mouse = static_cast<unsigned>(bits);
        } else if (verb == "shot") {
            action.kind = Action::Kind::Shot;
            if (argument.empty())
                return fail("shot takes a file name");
            action.file = argument;
        } else if (verb == "quit") {
            action.kind = Action::Kind::Quit;
        } else {
            return fail("unknown action \"" + verb + "\"");
        }
        // A multimap keeps equal keys in the order of insertion, so actions of the same tick run
        // in script order.
        m_actions.emplace(tick, std::move(action));
    }
    return true;
}

bool CInputScript::Apply(long tick, const CSurface& screen, CControls& controls, CHeadlessIo& io) const
{
    auto [first, last] = m_actions.equal_range(tick);
    bool goOn = true;
    for (auto it = first; it != last; ++it) {
        const Action& action = it->second;
        switch (action.kind) {
        case Action::Kind::Bytes:
            for (auto byte : action.bytes)
                controls.OnKeyboardByte(byte);
            break;
        case Action::Kind::Mouse:
            // Goes to the io object, not to the controls, because PollMouse overwrites their
            // button word with the one kept there.
            io.SetMouseButtons(action.mouse);
            break;
        case Action::Kind::Shot:
            if (!WritePng(screen, action.file))
                std::fprintf(stderr, "zwirbel: cannot write %s\n", action.file.c_str());
            break;
        case Action::Kind::Quit:
            // Does not leave the loop: actions after the quit in the same tick are still carried
            // out.
            goOn = false;
            break;
        }
    }
    return goOn;
}

} // namespace zwirbel
