// Narrow text (the process locale's character set) at the catalogue's edges.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantro {

// True when no byte of the text is 0x80 or above.
bool IsAsciiOnly(std::string_view text);

// True when the text is ASCII alone and ASCII stands for itself in the narrow character set,
// so that the text is the same in its narrow and wide forms, byte for character.
bool IsPlainAscii(std::string_view text);

// The conversions of platform/text, with a fast path for pure ASCII text where the character
// set keeps ASCII as it is (nearly all catalogue text, in nearly every character set).
std::wstring NarrowToWideFast(std::string_view text);
std::string WideToNarrowFast(std::wstring_view text);
// The same into out, reusing its storage.
void WideToNarrowFast(std::wstring_view text, std::string& out);

} // namespace vantro
