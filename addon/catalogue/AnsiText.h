// Text at the database boundary: the catalogue file holds its texts in the narrow character
// set of the process locale, the add-on works with wide strings.
#pragma once

#include <string>

namespace vantro {

// Characters the narrow character set cannot represent become "?".
std::string WideToAnsi(const std::wstring& text);
// Bytes that do not form a character of the narrow character set become U+FFFD.
std::wstring AnsiToWide(const std::string& text);

} // namespace vantro
