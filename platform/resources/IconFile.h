#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// One icon image: rows from the top, each pixel 0xAARRGGBB (alpha not premultiplied).
struct Icon {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads the first image of an icon file (.ico) that holds an uncompressed 32-bit bitmap.
// Anything else (other depths, embedded PNG, a truncated or inconsistent file) gives nothing.
std::optional<Icon> ParseIconFile(std::string_view bytes);

} // namespace platform
