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
