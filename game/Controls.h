#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace zwirbel {

// PC keyboard scan codes of the keys the game watches.
namespace scan {
inline constexpr std::uint8_t Esc = 0x01, Key1 = 0x02, Q = 0x10, Ctrl = 0x1D, M = 0x32, Comma = 0x33,
                              Slash = 0x35, KeypadStar = 0x37, Alt = 0x38, Space = 0x39, Left = 0x4B,
                              Down = 0x50;
}

// The held state of the fourteen watched keys and of the mouse buttons. The keyboard side is
// fed the raw byte stream of the keyboard port: a watched make code sets its flag, the same
// code plus 80h clears it, every other byte (prefixes such as E0h included) is ignored.
class CControls {
public:
    static constexpr int kPlayers = 6;
    static constexpr int kMousePlayer = 5;

    void OnKeyboardByte(std::uint8_t byte);
    bool Key(std::uint8_t scanCode) const;
    bool Esc() const { return Key(scan::Esc); }
    bool Space() const { return Key(scan::Space); }

    // The button status word of the mouse driver: bit 0 left, bit 1 right, bit 2 middle.
    // Left reads the word without the right bit, right without the left bit, so a middle
    // button counts as both.
    void SetMouseButtons(unsigned buttons) { m_mouseButtons = buttons; }
    void ReadMouse();
    bool MouseLeft() const { return m_mouseLeft; }
    bool MouseRight() const { return m_mouseRight; }

    // The left and right control of player 0 to 5 (player 5 is the mouse player; call
    // ReadMouse first to refresh its flags).
    bool PlayerLeft(int player) const;
    bool PlayerRight(int player) const;

private:
    static int FlagIndex(std::uint8_t scanCode);

    std::array<std::atomic<std::uint16_t>, 12> m_keys{};
    unsigned m_mouseButtons = 0;
    bool m_mouseLeft = false;
    bool m_mouseRight = false;
};

} // namespace zwirbel
