// Searching narrow text (the process locale's character set) character by character.
#pragma once

#include <cstddef>
#include <string>

namespace vantro {

// The position of the first character c at or after from, or npos. A trail byte of a
// double-byte character never matches.
std::size_t FindNarrowChar(const std::string& text, std::size_t from, char c);

} // namespace vantro
