/*
 * Turns keyboard bytes and mouse button bits into a left and a right input per player.
 * OnKeyboardByte keeps one flag per watched key, which Key reads back for the keyboard players.
 * The mouse player sees the state of the last ReadMouse call, not the current button bits.
 */
#include "game/Controls.h"

namespace zwirbel {

namespace {

// A key's position here is its index in m_keys; a player key missing from this list would always
// read as not pressed.
constexpr std::uint8_t kWatched[12] = {scan::Esc,   scan::Key1,       scan::Q,     scan::Ctrl,
                                       scan::M,     scan::Comma,      scan::Slash, scan::KeypadStar,
                                       scan::Alt,   scan::Space,      scan::Left,  scan::Down};

struct PlayerKeys {
    std::uint8_t left, right;
};
constexpr PlayerKeys kPlayerKeys[5] = {
    {scan::Key1, scan::Q}, {scan::Ctrl, scan::Alt}, {scan::M, scan::Comma}, {scan::Left, scan::Down},
    {scan::Slash, scan::KeypadStar},
};

} // namespace

int CControls::FlagIndex(std::uint8_t scanCode)
{
    for (int i = 0; i < 12; ++i)
        if (kWatched[i] == scanCode)
            return i;
    return -1;
}

void CControls::OnKeyboardByte(std::uint8_t byte)
{
    // The whole byte is tried as a press first; only then does the top bit mean release, so 0x81
    // clears the flag of code 0x01.
    if (int index = FlagIndex(byte); index >= 0) {
        m_keys[static_cast<size_t>(index)].store(1);
    } else if (byte & 0x80) {
        if (int released = FlagIndex(static_cast<std::uint8_t>(byte & 0x7F)); released >= 0)
            m_keys[static_cast<size_t>(released)].store(0);
    }
}

bool CControls::Key(std::uint8_t scanCode) const
{
    int index = FlagIndex(scanCode);
    return index >= 0 && m_keys[static_cast<size_t>(index)].load() != 0;
}

void CControls::ReadMouse()
{
    // Button bits 1 give left, 2 right and 3 both; any higher bit sets both.
    m_mouseLeft = (m_mouseButtons & ~2u) != 0;
    m_mouseRight = (m_mouseButtons & ~1u) != 0;
}

bool CControls::PlayerLeft(int player) const
{
    if (player == kMousePlayer)
        return m_mouseLeft;
    return player >= 0 && player < 5 && Key(kPlayerKeys[player].left);
}

bool CControls::PlayerRight(int player) const
{
    if (player == kMousePlayer)
        return m_mouseRight;
    return player >= 0 && player < 5 && Key(kPlayerKeys[player].right);
}

} // namespace zwirbel
