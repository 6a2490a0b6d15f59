#include "platform/text/Text.h"

#include <atomic>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <langinfo.h>
#include <locale.h>

namespace platform {
namespace {

// The locale of the environment, made once; conversions switch to it only for the calling
// thread, so they never disturb the global locale of the program.
std::atomic<locale_t>& NarrowLocale() {
  static std::atomic<locale_t> loc{[] {
    locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (!l) l = newlocale(LC_CTYPE_MASK, "C", static_cast<locale_t>(0));
    return l;
  }()};
  return loc;
}

locale_t EnvironmentLocale() { return NarrowLocale().load(std::memory_order_acquire); }

class ScopedThreadLocale {
 public:
  ScopedThreadLocale() : m_old(uselocale(EnvironmentLocale())) {}
  ~ScopedThreadLocale() { uselocale(m_old); }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

 private:
  locale_t m_old;
};

constexpr wchar_t kReplacement = 0xFFFD;

bool IsScalar(std::uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

std::string WideToNarrow(std::wstring_view text) {
  ScopedThreadLocale scoped;
  std::string out;
  out.reserve(text.size());
  char buf[MB_LEN_MAX];
  for (wchar_t c : text) {
    if (c == L'\0') {
      out.push_back('\0');
      continue;
    }
    std::mbstate_t state{};
    size_t n = std::wcrtomb(buf, c, &state);
    if (n == static_cast<size_t>(-1))
      out.push_back('?');
    else
      out.append(buf, n);
  }
  return out;
}

std::wstring NarrowToWide(std::string_view text) {
  ScopedThreadLocale scoped;
  std::wstring out;
  out.reserve(text.size());
  std::mbstate_t state{};
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\0') {
      out.push_back(L'\0');
      ++i;
      state = std::mbstate_t{};
      continue;
    }
    wchar_t wc = 0;
    size_t n = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) {
      out.push_back(kReplacement);
      ++i;
      state = std::mbstate_t{};
      continue;
    }
    if (n == 0) n = 1;
    out.push_back(wc);
    i += n;
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (wchar_t wc : text) {
    std::uint32_t c = static_cast<std::uint32_t>(wc);
    if (!IsScalar(c)) c = kReplacement;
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
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
      out.push_back(static_cast<wchar_t>(b));
      ++i;
      continue;
    }
    int extra;
    std::uint32_t c;
    std::uint32_t min;
    if ((b & 0xE0) == 0xC0) { extra = 1; c = b & 0x1F; min = 0x80; }
    else if ((b & 0xF0) == 0xE0) { extra = 2; c = b & 0x0F; min = 0x800; }
    else if ((b & 0xF8) == 0xF0) { extra = 3; c = b & 0x07; min = 0x10000; }
    else {
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    size_t j = i + 1;
    int got = 0;
    while (got < extra && j < n && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) {
      c = (c << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
      ++j;
      ++got;
    }
    if (got < extra || c < min || !IsScalar(c))
      out.push_back(kReplacement);
    else
      out.push_back(static_cast<wchar_t>(c));
    i = j;
  }
  return out;
}

bool SetNarrowLocale(const char* name) {
  locale_t l = newlocale(LC_CTYPE_MASK, name ? name : "", static_cast<locale_t>(0));
  if (!l) return false;
  // The previous locale object is kept: another thread may still be converting with it.
  NarrowLocale().store(l, std::memory_order_release);
  return true;
}

std::string NarrowCharset() {
  const char* cs = nl_langinfo_l(CODESET, EnvironmentLocale());
  return cs ? cs : "";
}

}  // namespace platform
