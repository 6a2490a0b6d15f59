#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/text/Text.h"

// The narrow character set on Windows is a code page: the system's ANSI code page unless a
// test chose another. Conversions go through MultiByteToWideChar and WideCharToMultiByte.

namespace platform {
namespace {

constexpr wchar_t kByteStandIn = 0xDC00;  // + the byte, for bytes 0x80 to 0xFF
constexpr UINT kAscii = 20127;

// CP_ACP (0): the ANSI code page of the moment.
std::atomic<UINT> g_codePage{CP_ACP};

UINT CodePage() {
  const UINT page = g_codePage.load(std::memory_order_acquire);
  return page == CP_ACP ? ::GetACP() : page;
}

// The code page a locale name stands for: "" the ANSI code page, "C" US-ASCII, a name
// ending in ".<number>" that code page, one ending in ".UTF-8" or ".utf8" UTF-8.
std::optional<UINT> CodePageOfLocale(std::string_view name) {
  if (name.empty()) return CP_ACP;
  if (name == "C" || name == "POSIX") return kAscii;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string set(name.substr(dot + 1));
  for (char& c : set)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (set == "UTF-8" || set == "UTF8") return CP_UTF8;
  if (set.empty() || set.find_first_not_of("0123456789") != std::string::npos || set.size() > 5)
    return std::nullopt;
  const UINT page = static_cast<UINT>(std::strtoul(set.c_str(), nullptr, 10));
  if (page == 0 || !::IsValidCodePage(page)) return std::nullopt;
  return page;
}

bool IsHighSurrogate(wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(wchar_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Code pages with characters beyond U+FFFF.
bool HasSupplementaryCharacters(UINT page) { return page == CP_UTF8 || page == 54936; }

// Characters that all have a narrow form, or "?" for those that do not. No best-fit forms
// ("a" for "\u00e4"); UTF-8 has every character and takes neither the flag nor a default.
std::string Encode(UINT page, const std::wstring& text) {
  if (text.empty()) return {};
  const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = page == CP_UTF8 ? nullptr : "?";
  const int length = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(page, flags, text.data(), length, nullptr, 0, fallback, nullptr);
  if (n <= 0) return std::string(text.size(), '?');
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(page, flags, text.data(), length, out.data(), n, fallback, nullptr);
  return out;
}

// The wide form of `length` bytes that form whole characters; empty when they do not.
std::wstring Decode(UINT page, const char* text, int length) {
  // The system reads US-ASCII bytes above 0x7F as their lower seven bits ("C" for 0xC3);
  // they are no characters there.
  if (page == kAscii && std::any_of(text, text + length, [](char c) { return (c & 0x80) != 0; })) return {};
  const int n = ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, length, nullptr, 0);
  if (n <= 0) return {};
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, length, out.data(), n);
  return out;
}

std::size_t MaxCharSize(UINT page) {
  CPINFO info{};
  return ::GetCPInfo(page, &info) ? info.MaxCharSize : 4;
}

// Length of the character at the start of text, 0 when the bytes start none.
std::size_t CharLength(UINT page, std::string_view text) {
  const std::size_t longest = std::min(text.size(), std::max<std::size_t>(MaxCharSize(page), 1));
  for (std::size_t n = 1; n <= longest; ++n)
    if (!Decode(page, text.data(), static_cast<int>(n)).empty()) return n;
  return 0;
}

struct PageFacts {
  bool asciiIsItself = false;
  bool asciiIsAlwaysWhole = false;
};

const PageFacts& Facts(UINT page) {
  static std::mutex lock;
  static std::map<UINT, PageFacts> known;
  std::lock_guard<std::mutex> guard(lock);
  auto [it, added] = known.try_emplace(page);
  if (added) {
    PageFacts& facts = it->second;
    facts.asciiIsItself = true;
    for (int c = 1; c < 0x80 && facts.asciiIsItself; ++c) {
      const char byte = static_cast<char>(c);
      facts.asciiIsItself = Decode(page, &byte, 1) == std::wstring(1, static_cast<wchar_t>(c)) &&
                            Encode(page, std::wstring(1, static_cast<wchar_t>(c))) == std::string(1, byte);
    }
    facts.asciiIsAlwaysWhole = page == CP_UTF8 || MaxCharSize(page) == 1;
  }
  return it->second;
}

}  // namespace

std::string WideToNarrow(std::wstring_view text) {
  const UINT page = CodePage();
  std::string out;
  std::wstring run;  // characters converted together
  for (std::size_t i = 0; i < text.size(); ++i) {
    const wchar_t c = text[i];
    if (IsHighSurrogate(c) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // One character beyond U+FFFF; where the set has none, one default character.
      if (HasSupplementaryCharacters(page)) {
        run.push_back(c);
        run.push_back(text[i + 1]);
      } else {
        run.push_back(L'?');
      }
      ++i;
    } else if (c >= kByteStandIn + 0x80 && c <= kByteStandIn + 0xFF) {
      out += Encode(page, run);
      run.clear();
      out.push_back(static_cast<char>(c - kByteStandIn));
    } else {
      run.push_back(c);
    }
  }
  return out + Encode(page, run);
}

std::wstring NarrowToWide(std::string_view text) {
  const UINT page = CodePage();
  if (text.empty()) return {};
  std::wstring out = Decode(page, text.data(), static_cast<int>(text.size()));
  if (!out.empty()) return out;
  // Some bytes are no characters: character by character, with stand-ins for those bytes.
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = CharLength(page, text.substr(i));
    if (n == 0) {
      const auto byte = static_cast<unsigned char>(text[i]);
      out.push_back(byte >= 0x80 ? static_cast<wchar_t>(kByteStandIn + byte) : L'\uFFFD');
      ++i;
    } else {
      out += Decode(page, text.data() + i, static_cast<int>(n));
      i += n;
    }
  }
  return out;
}

std::size_t NarrowCharLength(std::string_view text) {
  if (text.empty()) return 0;
  const std::size_t n = CharLength(CodePage(), text);
  return n == 0 ? 1 : n;
}

bool NarrowAsciiIsItself() { return Facts(CodePage()).asciiIsItself; }

bool NarrowAsciiIsAlwaysWhole() { return Facts(CodePage()).asciiIsAlwaysWhole; }

bool SetNarrowLocale(const char* name) {
  const std::optional<UINT> page = CodePageOfLocale(name ? name : "");
  if (!page) return false;
  g_codePage.store(*page, std::memory_order_release);
  return true;
}

std::string NarrowCharset() {
  const UINT page = CodePage();
  if (page == CP_UTF8) return "UTF-8";
  if (page == kAscii) return "ANSI_X3.4-1968";
  return "CP" + std::to_string(page);
}

std::filesystem::path WideToPath(std::wstring_view name) { return std::filesystem::path(std::wstring(name)); }

std::wstring PathToWide(const std::filesystem::path& path) { return path.native(); }

std::string WideToLibraryPath(std::wstring_view name) { return WideToUtf8(name); }

}  // namespace platform
