#pragma once

#include <array>
#include <cstdint>

namespace zwirbel {

// The 640 by 480 sixteen-colour screen. It holds colour numbers, never RGB: the game's
// collision test reads trails back from it.
class CSurface {
public:
    static constexpr int kWidth = 640;
    static constexpr int kHeight = 480;

    // A 3 by 3 block of colour numbers, as cut out of the screen and put back.
    using Image3 = std::array<std::uint8_t, 9>;

    CSurface();

    void Clear(int colour);
    // Fills the rectangle with both corners included, clipped to the screen.
    void Bar(int left, int top, int right, int bottom, int colour);
    void Line(int x0, int y0, int x1, int y1, int colour);
    void PutPixel(int x, int y, int colour);
    // Outside the screen reads as colour 0.
    int GetPixel(int x, int y) const;
    Image3 GetImage(int x, int y) const;
    void PutImage(int x, int y, const Image3& image);

    const std::uint8_t* Pixels() const { return m_pixels.data(); }
    bool operator==(const CSurface& other) const { return m_pixels == other.m_pixels; }

private:
    std::array<std::uint8_t, kWidth * kHeight> m_pixels;
};

} // namespace zwirbel
