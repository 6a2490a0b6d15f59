// Feeds arbitrary bytes to the icon file reader.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/resources/IconFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto icon = platform::ParseIconFile(std::string_view(reinterpret_cast<const char*>(data), size));
    if (icon && !icon->pixels.empty())
        (void)icon->At(icon->width - 1, icon->height - 1);
    return 0;
}
