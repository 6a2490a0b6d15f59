#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/text/Text.h"

// The narrow character set on Windows is a code page: the system's ANSI code page unless a
// test chose another. Conversions go through MultiByteToWideChar and WideCharToMultiByte.

namespace platform {
namespace {

// 0: the ANSI code page of the moment (CP_ACP).
std::atomic<UINT> g_codePage{CP_ACP};

UINT CodePage() {
  const UINT page = g_codePage.load(std::memory_order_acquire);
  return page == CP_ACP ? ::GetACP() : page;
}

// The code page a locale name stands for: "" the ANSI code page, "C" US-ASCII, a name
// ending in ".<number>" that code page, one ending in ".UTF-8" or ".utf8" UTF-8.
std::optional<UINT> CodePageOfLocale(std::string_view name) {
  if (name.empty()) return CP_ACP;
  if (name == "C" || name == "POSIX") return 20127;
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

// Code pages with characters beyond U+FFFF.
bool HasSupplementaryCharacters(UINT page) { return page == CP_UTF8 || page == 54936; }

}  // namespace

std::string WideToNarrow(std::wstring_view text) {
  if (text.empty()) return {};
  const UINT page = CodePage();
  // A character beyond U+FFFF is one character without a narrow form, not two.
  std::wstring single;
  const auto isHigh = [](wchar_t c) { return c >= 0xD800 && c <= 0xDBFF; };
  if (!HasSupplementaryCharacters(page) && std::any_of(text.begin(), text.end(), isHigh)) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      const wchar_t c = text[i];
      const bool pair = isHigh(c) && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                        text[i + 1] <= 0xDFFF;
      single.push_back(pair ? L'?' : c);
      if (pair) ++i;
    }
    text = single;
  }
  // No best-fit forms ("a" for "\u00e4"): a character the set does not have becomes "?". UTF-8
  // has every character, and the system takes neither flag nor default character for it.
  const DWORD flags = page == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
  const char* fallback = page == CP_UTF8 ? nullptr : "?";
  const int length = static_cast<int>(text.size());
  const int n = ::WideCharToMultiByte(page, flags, text.data(), length, nullptr, 0, fallback, nullptr);
  if (n <= 0) return std::string(text.size(), '?');
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(page, flags, text.data(), length, out.data(), n, fallback, nullptr);
  return out;
}

std::wstring NarrowToWide(std::string_view text) {
  if (text.empty()) return {};
  const UINT page = CodePage();
  const int length = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(page, 0, text.data(), length, nullptr, 0);
  if (n <= 0) return std::wstring(text.size(), L'\uFFFD');
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(page, 0, text.data(), length, out.data(), n);
  return out;
}

bool SetNarrowLocale(const char* name) {
  const std::optional<UINT> page = CodePageOfLocale(name ? name : "");
  if (!page) return false;
  g_codePage.store(*page, std::memory_order_release);
  return true;
}

std::string NarrowCharset() {
  const UINT page = CodePage();
  if (page == CP_UTF8) return "UTF-8";
  if (page == 20127) return "ANSI_X3.4-1968";
  return "CP" + std::to_string(page);
}

}  // namespace platform
