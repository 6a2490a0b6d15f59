/*
 * Writes a Bitmap to a PNG file and decodes PNG bytes held in memory, both with libpng. Pixels are
 * 0xAARRGGBB integers in a Bitmap but separate bytes in libpng, so each direction converts pixel
 * by pixel. Writing uses the row interface with its setjmp error handling, reading the simplified
 * png_image interface.
 */
#include "platform/window/Gdi.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace platform {

bool WritePng(const Bitmap& bitmap, const std::string& path)
{
    if (bitmap.width <= 0 || bitmap.height <= 0) return false;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Allocated before setjmp, so that a longjmp out of libpng does not skip its construction or
    // destruction.
    std::vector<png_byte> row(static_cast<size_t>(bitmap.width) * 4);
    // With no error handler given, libpng reports a failure in any later call by jumping back
    // here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(bitmap.width), static_cast<png_uint_32>(bitmap.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < bitmap.height; ++y) {
        for (int x = 0; x < bitmap.width; ++x) {
            std::uint32_t p = bitmap.At(x, y);
            // PNG stores R, G, B, A: 0x80FF4020 becomes the bytes FF 40 20 80.
            row[x * 4 + 0] = static_cast<png_byte>((p >> 16) & 0xff);
            row[x * 4 + 1] = static_cast<png_byte>((p >> 8) & 0xff);
            row[x * 4 + 2] = static_cast<png_byte>(p & 0xff);
            row[x * 4 + 3] = static_cast<png_byte>(p >> 24);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered data may fail to reach the disk only now; the closing by the unique_ptr would drop
    // that error.
    return std::fflush(f.get()) == 0;
}

bool ReadPng(const std::string& bytes, Bitmap* bitmap)
{
    // From here on a failure leaves *bitmap empty, not with its former content.
    if (!bitmap) return false;
    *bitmap = Bitmap{};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return false;
    // Bounds the allocation: at the limit, 16384 * 16384 * 4 is 2^30 bytes, which still fits 32
    // bits.
    constexpr png_uint_32 kMaxSide = 16384;
    if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide) {
        png_image_free(&image);
        return false;
    }
    image.format = PNG_FORMAT_BGRA;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        png_image_free(&image);
        return false;
    }
    Bitmap out(static_cast<int>(image.width), static_cast<int>(image.height));
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const png_byte* p = &pixels[i * 4];
        // Putting the value together by shifts gives the same integer on any byte order.
        out.pixels[i] = (static_cast<std::uint32_t>(p[3]) << 24) | (static_cast<std::uint32_t>(p[2]) << 16) |
                        (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    }
    *bitmap = std::move(out);
    return true;
}

}  // namespace platform
