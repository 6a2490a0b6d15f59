#pragma once

#include <cstdint>

namespace zwirbel {

// The Borland run-time library's rand(): a 32-bit linear congruential generator whose high
// word gives a 15-bit value. The game never seeds it, so every run deals the same sequence.
class CBorlandRandom {
public:
    int Rand()
    {
        m_seed = m_seed * 22695477u + 1u;
        return static_cast<int>((m_seed >> 16) & 0x7FFFu);
    }
    // random(n): 0 to n - 1, n times the 15-bit value divided by 32768 in 32-bit integers.
    int Random(int n) { return static_cast<int>((static_cast<std::int32_t>(Rand()) * n) / 32768); }

private:
    std::uint32_t m_seed = 1;
};

} // namespace zwirbel
