#pragma once
// Text conversions between the wide strings used inside the programs and the narrow forms
// used at their edges: the process locale's character set and UTF-8.
#include <string>
#include <string_view>

namespace platform {

// Wide to the narrow character set of the process locale (taken from LC_ALL / LC_CTYPE /
// LANG, as a program started with setlocale(LC_ALL, "") would see it). Characters the set
// cannot represent become the default character "?".
std::string WideToNarrow(std::wstring_view text);

// Narrow text in the process locale's character set to wide. Bytes that do not form a valid
// character become U+FFFD.
std::wstring NarrowToWide(std::string_view text);

// Wide to UTF-8. Values that are not Unicode scalar values (surrogates, beyond U+10FFFF)
// become U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// UTF-8 to wide. Malformed sequences (overlong forms, surrogates, truncated sequences,
// stray continuation bytes) become one U+FFFD each.
std::wstring Utf8ToWide(std::string_view text);

// Switches the narrow character set to that of the locale `name` ("" for the environment's
// again), for tests of other character sets. False when there is no such locale.
bool SetNarrowLocale(const char* name);

// Name of the narrow character set in use ("UTF-8", "ANSI_X3.4-1968", ...).
std::string NarrowCharset();

}  // namespace platform
