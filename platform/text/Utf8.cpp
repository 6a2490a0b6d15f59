/*
 * Converts between wide text and UTF-8 one character at a time, each held as a 32-bit code point
 * on the way. Encoding joins surrogate pairs and then replaces whatever is no scalar value, so the
 * byte writer gets only scalar values. Decoding copies ASCII directly and leaves other characters
 * to NextUtf8Char, which moves the caller's index past the bytes it used.
 */
#include <cstdint>

#include "platform/text/Text.h"

// UTF-8 and the wide strings: UTF-32 where wchar_t has 32 bits (Linux), UTF-16 with surrogate
// pairs where it has 16 (Windows).

namespace platform {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;
constexpr bool kWideIsUtf16 = sizeof(wchar_t) == 2;

bool IsScalar(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }
bool IsHighSurrogate(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf8(std::string& out, std::uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

void AppendWide(std::wstring& out, std::uint32_t c) {
  if (kWideIsUtf16 && c >= 0x10000) {
    // 0x1F600 leaves 0xF600 here: its upper ten bits, 0x3D, give D83D and its lower ten, 0x200,
    // give DE00.
    c -= 0x10000;
    out.push_back(static_cast<wchar_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<wchar_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<wchar_t>(c));
  }
}

}  // namespace

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    std::uint32_t c = static_cast<std::uint32_t>(text[i]);
    // A high surrogate followed by a low one is one character, whatever the width of wchar_t
    // (text that came from UTF-16 may hold pairs on Linux too).
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(static_cast<std::uint32_t>(text[i + 1]))) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The extra step of i keeps the low half
      // from being read again as a lone surrogate.
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    AppendUtf8(out, IsScalar(c) ? c : kReplacement);
  }
  return out;
}

char32_t NextUtf8Char(std::string_view text, std::size_t& i) {
  const std::size_t n = text.size();
  const unsigned char b = static_cast<unsigned char>(text[i]);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra;
  std::uint32_t c;
  // The smallest value that needs this many bytes. C0 80 decodes to 0, below 0x80, and so is
  // rejected as overlong.
  std::uint32_t min;
  if ((b & 0xE0) == 0xC0) { extra = 1; c = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { extra = 3; c = b & 0x07; min = 0x10000; }
  else {
    ++i;
    return kReplacement;
  }
  std::size_t j = i + 1;
  int got = 0;
  // Stops before the first byte that continues nothing: E2 82 41 gives one U+FFFD for two bytes,
  // and 41 is then read as a character of its own.
  while (got < extra && j < n && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) {
    c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    ++j;
    ++got;
  }
  i = j;
  return got < extra || c < min || !IsScalar(c) ? kReplacement : c;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    AppendWide(out, NextUtf8Char(text, i));
  }
  return out;
}

}  // namespace platform
