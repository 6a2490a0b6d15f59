#pragma once

#include <array>
#include <cstdint>

namespace zwirbel {

struct Rgb6 {
    std::uint8_t r, g, b; // 0..63, as the VGA colour registers take them
};

// The sixteen colours the game programs at start-up. 0 to 7 are free space for the collision
// test, 8 and above are obstacles; player i draws in 8 + i.
inline constexpr std::array<Rgb6, 16> kPalette = {{
    {0, 0, 0},    {8, 8, 8},    {12, 12, 12}, {16, 16, 16}, {20, 20, 20}, {24, 24, 24},
    {28, 28, 28}, {32, 32, 32}, {63, 10, 0},  {48, 48, 0},  {63, 30, 0},  {0, 50, 0},
    {55, 20, 45}, {0, 40, 50},  {15, 15, 15}, {63, 63, 63},
}};

inline constexpr int kBorderColour = 14; // the overscan border and the score panel
inline constexpr int kTextColour = 15;

// A 0..63 register value on the 0..255 scale of today's displays.
constexpr std::uint8_t Scale6To8(std::uint8_t v)
{
    return static_cast<std::uint8_t>((v * 255 + 31) / 63);
}

} // namespace zwirbel
