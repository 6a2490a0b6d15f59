/*
 * Decodes a PNG held in memory with libpng's simplified API: the header is read first, its size is
 * checked, and only then is the pixel buffer allocated and filled.
 */
#include "host/PngImage.h"

#include <png.h>

#include <cstring>

namespace host {

bool DecodePng(const std::string& bytes, ArgbImage& image) {
    image = {};
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return false;
    png.format = PNG_FORMAT_BGRA;  // little-endian 0xAARRGGBB words
    // The cap keeps the buffer within 16384 x 16384 x 4 bytes, which is 1 GiB.
    if (png.width == 0 || png.height == 0 || png.width > 16384 || png.height > 16384) {
        png_image_free(&png);
        return false;
    }
    std::vector<std::uint32_t> pixels(static_cast<size_t>(png.width) * png.height);
    if (!png_image_finish_read(&png, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&png);
        return false;
    }
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.pixels = std::move(pixels);
    return true;
}

}  // namespace host
