/*
 * The first directory entry of an icon file is followed to its bitmap, which is turned into
 * top-down ARGB pixels. Every offset and size taken from the bytes is checked against the real
 * length before anything is read through it, so the order of the checks matters. The byte readers
 * do no checking themselves and rely on that.
 */
#include "platform/resources/IconFile.h"

namespace platform {

namespace {

uint32_t U16(std::string_view b, size_t at)
{
    return static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t U32(std::string_view b, size_t at)
{
    // U16 returns an unsigned value, so shifting the high half by 16 cannot run into a sign bit.
    return U16(b, at) | (U16(b, at + 2) << 16);
}

} // namespace

std::optional<Icon> ParseIconFile(std::string_view b)
{
    constexpr size_t kDirSize = 6, kEntrySize = 16, kInfoSize = 40;
    if (b.size() < kDirSize + kEntrySize)
        return std::nullopt;
    if (U16(b, 0) != 0 || U16(b, 2) != 1 || U16(b, 4) < 1)
        return std::nullopt;
    const uint32_t imageSize = U32(b, kDirSize + 8);
    const uint32_t imageOffset = U32(b, kDirSize + 12);
    // The offset is tested first, so the subtraction cannot wrap, and no sum of two file values is
    // formed that could overflow. The minimum size makes the header fields below readable.
    if (imageOffset > b.size() || imageSize > b.size() - imageOffset || imageSize < kInfoSize)
        return std::nullopt;
    std::string_view image = b.substr(imageOffset, imageSize);
    // An embedded PNG is turned away here, since its signature does not read as 40.
    if (U32(image, 0) != kInfoSize)
        return std::nullopt;
    const int32_t width = static_cast<int32_t>(U32(image, 4));
    const int32_t doubledHeight = static_cast<int32_t>(U32(image, 8));
    const uint32_t planes = U16(image, 12), bits = U16(image, 14), compression = U32(image, 16);
    if (planes != 1 || bits != 32 || compression != 0)
        return std::nullopt;
    // The stored height counts the colour rows and the mask rows together, so a 32 by 32 icon says
    // 64. Negative heights, which mean top-down bitmaps, are refused.
    if (width <= 0 || width > 256 || doubledHeight <= 0 || doubledHeight % 2 || doubledHeight / 2 > 256)
        return std::nullopt;
    const int height = doubledHeight / 2;
    const size_t colourBytes = static_cast<size_t>(width) * height * 4;
    if (image.size() - kInfoSize < colourBytes)
        return std::nullopt;

    Icon icon;
    icon.width = width;
    icon.height = height;
    icon.pixels.resize(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {          // the bitmap is stored bottom-up
        const size_t src = kInfoSize + static_cast<size_t>(row) * width * 4;
        for (int x = 0; x < width; ++x) {
            const size_t p = src + static_cast<size_t>(x) * 4;
            const uint32_t blue = static_cast<unsigned char>(image[p]);
            const uint32_t green = static_cast<unsigned char>(image[p + 1]);
            const uint32_t red = static_cast<unsigned char>(image[p + 2]);
            const uint32_t alpha = static_cast<unsigned char>(image[p + 3]);
            // File row 0 is the bottom one: with a height of 32 it lands in row 31.
            icon.pixels[static_cast<size_t>(height - 1 - row) * width + x] =
                (alpha << 24) | (red << 16) | (green << 8) | blue;
        }
    }
    return icon;
}

} // namespace platform
