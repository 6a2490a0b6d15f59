// UTF-8 at the edges of the price services (URL escaping, XML and HTML parsing).
#pragma once

#include <string>
#include <string_view>

namespace vantro::services {

// Wide to UTF-8; values that are not Unicode scalar values become U+FFFD.
std::string ToUtf8(std::wstring_view text);
// UTF-8 to wide; malformed sequences become U+FFFD.
std::wstring FromUtf8(std::string_view text);

} // namespace vantro::services
