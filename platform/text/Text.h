#pragma once
// Text conversions between the wide strings used inside the programs and the narrow forms
// used at their edges: the process locale's character set and UTF-8.
//
// The narrow character set is that of the process locale (LC_ALL / LC_CTYPE / LANG, as a
// program started with setlocale(LC_ALL, "") would see it), except where the locale's set is a
// variant of the Windows code page of its language: then that code page is used (Shift_JIS
// locales read 0x5C as a backslash, as code page 932 does, not as a yen sign).
//
// Narrow text is bytes, and it comes back as the same bytes: a byte that is no character of
// the set (a UTF-8 file name under the C locale, say) becomes the wide value 0xDC00 + byte on
// the way in and that byte again on the way out, so paths pass through unchanged whatever
// the locale.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// Wide to narrow. Characters the set cannot represent become the default character "?"; the
// stand-ins of undecodable bytes (see above) become those bytes.
std::string WideToNarrow(std::wstring_view text);

// Narrow to wide. Bytes that do not form a character become their stand-ins 0xDC80 to 0xDCFF.
std::wstring NarrowToWide(std::string_view text);

// A file's path from its wide name and back: the narrow bytes above on Linux, the name itself
// on Windows.
std::filesystem::path WideToPath(std::wstring_view name);
std::wstring PathToWide(const std::filesystem::path& path);

// A file's name for the portable C libraries that take names as char strings (SQLite): on
// Windows they read UTF-8 and open the file by its wide name, on Linux they hand the bytes to
// open(), so there it is the narrow name of WideToPath.
std::string WideToLibraryPath(std::wstring_view name);

// Wide text is UTF-32 where wchar_t has 32 bits (Linux) and UTF-16 where it has 16 (Windows);
// on the narrow side the set is the ANSI code page on Windows.

// Wide to UTF-8. A surrogate pair is one character, on either width. Values that are not
// Unicode scalar values (lone surrogates, beyond U+10FFFF) become U+FFFD.
std::string WideToUtf8(std::wstring_view text);

// UTF-8 to wide (a character beyond U+FFFF as a surrogate pair where wchar_t has 16 bits).
// Malformed sequences (overlong forms, surrogates, truncated sequences,
// stray continuation bytes) become one U+FFFD each.
std::wstring Utf8ToWide(std::string_view text);

// The UTF-8 character that starts at text[i] (i < text.size()), as Utf8ToWide reads it: i moves
// past the bytes it took, and a malformed sequence gives U+FFFD.
char32_t NextUtf8Char(std::string_view text, std::size_t& i);

// Switches the narrow character set to that of the locale `name` ("" for the environment's
// again), for tests of other character sets. False when there is no such locale.
bool SetNarrowLocale(const char* name);

// Name of the narrow character set in use ("UTF-8", "ANSI_X3.4-1968", "CP932", ...).
std::string NarrowCharset();

// True when every byte below 0x80 is the ASCII character of that code, both ways, so that
// pure ASCII text converts byte by byte.
bool NarrowAsciiIsItself();

// True when no byte below 0x80 can be part of a longer character (single-byte sets, UTF-8),
// so a byte search for an ASCII character finds only whole characters.
bool NarrowAsciiIsAlwaysWhole();

// Length in bytes of the character at the start of text (1 for a byte that starts none;
// 0 for empty text).
std::size_t NarrowCharLength(std::string_view text);

}  // namespace platform
