/*
 * Saves the screen through libpng; the surface already holds one palette index per byte, so its
 * rows go out unconverted.
 */
#include "game/Png.h"

#include <png.h>

#include <cstdio>
#include <memory>

#include "game/Palette.h"

namespace zwirbel {

bool WritePng(const CSurface& screen, const std::string& path)
{
    // Closes the file on each way out, the early returns included.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp, which then returns non-zero. A
    // failure in any later call therefore ends in the clean-up below.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, CSurface::kWidth, CSurface::kHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color colours[16];
    // Widens the 6-bit values: 63 becomes 255 and 10 becomes 40.
    for (int i = 0; i < 16; ++i)
        colours[i] = {Scale6To8(kPalette[static_cast<size_t>(i)].r), Scale6To8(kPalette[static_cast<size_t>(i)].g),
                      Scale6To8(kPalette[static_cast<size_t>(i)].b)};
    png_set_PLTE(png, info, colours, 16);
    png_write_info(png, info);
    for (int y = 0; y < CSurface::kHeight; ++y)
        png_write_row(png, const_cast<png_bytep>(screen.Pixels() + y * CSurface::kWidth));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace zwirbel
