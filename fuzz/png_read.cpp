// A PNG picture from outside (a page screenshot) decoded into a bitmap.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/window/Gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    platform::Bitmap bitmap;
    if (platform::ReadPng(std::string(reinterpret_cast<const char*>(data), size), &bitmap)) {
        if (bitmap.pixels.size() != static_cast<std::size_t>(bitmap.width) * bitmap.height) __builtin_trap();
    }
    return 0;
}
