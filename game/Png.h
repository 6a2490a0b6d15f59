#pragma once

#include <string>

#include "game/Surface.h"

namespace zwirbel {

// Writes the screen as a palette PNG with the game's sixteen colours; false on failure.
bool WritePng(const CSurface& screen, const std::string& path);

} // namespace zwirbel
