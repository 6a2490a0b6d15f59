// Reading PNG pictures (the page screenshots that Chromium sends) into 0xAARRGGBB pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host {

struct ArgbImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // rows top to bottom
};

// False (and an empty image) when the bytes are not a PNG that libpng can read.
bool DecodePng(const std::string& bytes, ArgbImage& image);

}  // namespace host
