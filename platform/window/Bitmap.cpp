/*
 * Builds a pixel buffer filled with one value; a negative width or height becomes 0.
 */
#include "platform/window/Gdi.h"

#include <algorithm>

namespace platform {

Bitmap::Bitmap(int w, int h, std::uint32_t fill)
    : width(std::max(0, w)), height(std::max(0, h)),
      pixels(static_cast<size_t>(std::max(0, w)) * static_cast<size_t>(std::max(0, h)), fill)
{
}

}  // namespace platform
