// Text at the database boundary: the catalogue file holds its texts in the narrow character
// set of the process locale, the add-on works with wide strings.
#pragma once

#include <string>

namespace vantro {

// Characters the narrow character set cannot represent become "?".
std::string WideToAnsi(const std::wstring& text);
// Bytes that do not form a character of the narrow character set become U+FFFD.
std::wstring AnsiToWide(const std::string& text);

// The position of the first character c at or after from, or npos. A trail byte of a
// double-byte character never matches.
std::size_t FindNarrowChar(const std::string& text, std::size_t from, char c);

// UTF-8, for URLs.
std::string WideToUtf8(const std::wstring& text);

} // namespace vantro
