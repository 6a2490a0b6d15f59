/*
 * Keeps the screen as one byte per pixel, holding a colour from 0 to 15, and draws into it.
 * Writing cuts the colour to four bits and drops what lies outside, so callers may draw across the
 * edges.
 */
#include "game/Surface.h"

#include <algorithm>
#include <cstdlib>

namespace zwirbel {

CSurface::CSurface()
{
    m_pixels.fill(0);
}

void CSurface::Clear(int colour)
{
    m_pixels.fill(static_cast<std::uint8_t>(colour & 15));
}

// Both corners are included: 0, 0, 2, 2 fills nine pixels. A bar wholly outside leaves an empty
// range after the clipping.
void CSurface::Bar(int left, int top, int right, int bottom, int colour)
{
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, kWidth - 1);
    bottom = std::min(bottom, kHeight - 1);
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x)
            m_pixels[static_cast<size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(colour & 15);
}

void CSurface::Line(int x0, int y0, int x1, int y1, int colour)
{
    // Bresenham, both end points drawn.
    int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    // dy is kept negative, so one error term serves both axes; a pass may step in x, in y or in
    // both.
    int err = dx + dy;
    for (;;) {
        PutPixel(x0, y0, colour);
        if (x0 == x1 && y0 == y1)
            break;
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

void CSurface::PutPixel(int x, int y, int colour)
{
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
        return;
    m_pixels[static_cast<size_t>(y * kWidth + x)] = static_cast<std::uint8_t>(colour & 15);
}

// Outside reads as 0, which is free space to the collision test; the walls need their own check
// there.
int CSurface::GetPixel(int x, int y) const
{
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight)
        return 0;
    return m_pixels[static_cast<size_t>(y * kWidth + x)];
}

// Row by row, the same layout as PutImage, so putting an image back where it was taken restores
// those pixels.
CSurface::Image3 CSurface::GetImage(int x, int y) const
{
    Image3 image{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            image[static_cast<size_t>(row * 3 + col)] = static_cast<std::uint8_t>(GetPixel(x + col, y + row));
    return image;
}

void CSurface::PutImage(int x, int y, const Image3& image)
{
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            PutPixel(x + col, y + row, image[static_cast<size_t>(row * 3 + col)]);
}

} // namespace zwirbel
