#include "platform/text/Text.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string>
#include <langinfo.h>
#include <locale.h>

namespace platform {
namespace {

// Windows code pages that extend the character set of a locale of their language; the
// locale's own conversion reads such text differently where the two disagree.
struct WindowsPage {
  const char* localeCharset;  // as nl_langinfo(CODESET) names it
  const char* codePage;       // as iconv names it
};
constexpr WindowsPage kWindowsPages[] = {
    {"SHIFT_JIS", "CP932"}, {"SJIS", "CP932"},        {"EUC-KR", "CP949"},
    {"GB2312", "CP936"},    {"GBK", "CP936"},         {"BIG5", "CP950"},
    {"ISO-8859-1", "CP1252"}, {"ISO-8859-9", "CP1254"}, {"TIS-620", "CP874"},
};

constexpr wchar_t kReplacement = 0xFFFD;
constexpr std::uint32_t kByteStandIn = 0xDC00;  // + the byte, for bytes 0x80 to 0xFF

// One narrow character set: a locale, and the code page that replaces its conversion.
struct NarrowSet {
  locale_t locale = static_cast<locale_t>(0);
  std::string codePage;  // empty: the locale's own conversion
  std::string name;
  bool asciiIsItself = false;
  bool asciiIsAlwaysWhole = false;
};

// Conversions through iconv for the code page of a set; iconv handles are not shared
// between threads, so each thread opens its own for the set in use.
struct ThreadIconv {
  const NarrowSet* set = nullptr;
  iconv_t toWide = reinterpret_cast<iconv_t>(-1);
  iconv_t toNarrow = reinterpret_cast<iconv_t>(-1);

  ~ThreadIconv() { Close(); }
  void Close() {
    if (toWide != reinterpret_cast<iconv_t>(-1)) iconv_close(toWide);
    if (toNarrow != reinterpret_cast<iconv_t>(-1)) iconv_close(toNarrow);
    toWide = toNarrow = reinterpret_cast<iconv_t>(-1);
  }
  void Use(const NarrowSet& s) {
    if (set == &s) return;
    Close();
    toWide = iconv_open("WCHAR_T", s.codePage.c_str());
    toNarrow = iconv_open(s.codePage.c_str(), "WCHAR_T");
    set = &s;
  }
};

ThreadIconv& IconvFor(const NarrowSet& set) {
  thread_local ThreadIconv handles;
  handles.Use(set);
  return handles;
}

// Switches the calling thread to the set's locale for as long as it lives; DecodeOne and
// EncodeOne run under it.
class ScopedThreadLocale {
 public:
  explicit ScopedThreadLocale(const NarrowSet& set) : m_old(uselocale(set.locale)) {}
  ~ScopedThreadLocale() { uselocale(m_old); }
  ScopedThreadLocale(const ScopedThreadLocale&) = delete;
  ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;

 private:
  locale_t m_old;
};

// The character at the start of p (n > 0 bytes): its length, or 0 when the bytes start no
// character (invalid or incomplete).
std::size_t DecodeOne(const NarrowSet& set, const char* p, std::size_t n, wchar_t& wc) {
  if (set.codePage.empty()) {
    std::mbstate_t state{};
    std::size_t got = std::mbrtowc(&wc, p, n, &state);
    if (got == static_cast<std::size_t>(-1) || got == static_cast<std::size_t>(-2)) return 0;
    return got == 0 ? 1 : got;
  }
  ThreadIconv& cv = IconvFor(set);
  if (cv.toWide == reinterpret_cast<iconv_t>(-1)) return 0;
  iconv(cv.toWide, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(p);
  std::size_t inLeft = n;
  char* out = reinterpret_cast<char*>(&wc);
  std::size_t outLeft = sizeof(wchar_t);
  // Room for one character: it converts that one and stops with E2BIG when more follow.
  std::size_t r = iconv(cv.toWide, &in, &inLeft, &out, &outLeft);
  if (r == static_cast<std::size_t>(-1) && errno != E2BIG) return 0;
  if (outLeft != 0) return 0;
  return static_cast<std::size_t>(in - p);
}

// Writes the narrow form of c to buf (at least MB_LEN_MAX bytes); its length, or 0 when the
// set has no such character.
std::size_t EncodeOne(const NarrowSet& set, wchar_t c, char* buf) {
  if (set.codePage.empty()) {
    std::mbstate_t state{};
    std::size_t n = std::wcrtomb(buf, c, &state);
    return n == static_cast<std::size_t>(-1) ? 0 : n;
  }
  ThreadIconv& cv = IconvFor(set);
  if (cv.toNarrow == reinterpret_cast<iconv_t>(-1)) return 0;
  iconv(cv.toNarrow, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(&c);
  std::size_t inLeft = sizeof(wchar_t);
  char* out = buf;
  std::size_t outLeft = MB_LEN_MAX;
  if (iconv(cv.toNarrow, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) return 0;
  return static_cast<std::size_t>(out - buf);
}

std::string Upper(const char* text) {
  std::string out = text ? text : "";
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

void MeasureAscii(NarrowSet& set) {
  ScopedThreadLocale scoped(set);
  set.asciiIsItself = true;
  for (int c = 1; c < 0x80 && set.asciiIsItself; ++c) {
    char byte = static_cast<char>(c);
    wchar_t wide = 0;
    char narrow[MB_LEN_MAX];
    set.asciiIsItself = DecodeOne(set, &byte, 1, wide) == 1 && wide == static_cast<wchar_t>(c) &&
                        EncodeOne(set, static_cast<wchar_t>(c), narrow) == 1 && narrow[0] == byte;
  }
  const bool singleByte = set.codePage.empty() && MB_CUR_MAX == 1;
  set.asciiIsAlwaysWhole = singleByte || set.name == "UTF-8" || set.name == "CP1252" ||
                           set.name == "CP1254" || set.name == "CP874";
}

const NarrowSet* MakeNarrowSet(const char* localeName) {
  locale_t l = newlocale(LC_CTYPE_MASK, localeName, static_cast<locale_t>(0));
  if (!l) return nullptr;
  auto* set = new NarrowSet;  // kept for the life of the process (see SetNarrowLocale)
  set->locale = l;
  const char* codeset = nl_langinfo_l(CODESET, l);
  set->name = codeset ? codeset : "";
  const std::string upper = Upper(codeset);
  for (const WindowsPage& page : kWindowsPages) {
    if (upper != page.localeCharset) continue;
    iconv_t probe = iconv_open("WCHAR_T", page.codePage);
    if (probe == reinterpret_cast<iconv_t>(-1)) break;
    iconv_close(probe);
    set->codePage = page.codePage;
    set->name = page.codePage;
    break;
  }
  MeasureAscii(*set);
  return set;
}

// The narrow set of the environment, made once; SetNarrowLocale replaces it.
std::atomic<const NarrowSet*>& CurrentSet() {
  static std::atomic<const NarrowSet*> set{[] {
    const NarrowSet* s = MakeNarrowSet("");
    return s ? s : MakeNarrowSet("C");
  }()};
  return set;
}

const NarrowSet& Set() { return *CurrentSet().load(std::memory_order_acquire); }

}  // namespace

std::string WideToNarrow(std::wstring_view text) {
  const NarrowSet& set = Set();
  ScopedThreadLocale scoped(set);
  std::string out;
  out.reserve(text.size());
  char buf[MB_LEN_MAX];
  for (wchar_t c : text) {
    const auto code = static_cast<std::uint32_t>(c);
    if (code == 0) {
      out.push_back('\0');
    } else if (code >= kByteStandIn + 0x80 && code <= kByteStandIn + 0xFF) {
      out.push_back(static_cast<char>(code - kByteStandIn));
    } else if (std::size_t n = EncodeOne(set, c, buf)) {
      out.append(buf, n);
    } else {
      out.push_back('?');
    }
  }
  return out;
}

std::wstring NarrowToWide(std::string_view text) {
  const NarrowSet& set = Set();
  ScopedThreadLocale scoped(set);
  std::wstring out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\0') {
      out.push_back(L'\0');
      ++i;
      continue;
    }
    wchar_t wc = 0;
    std::size_t n = DecodeOne(set, text.data() + i, text.size() - i, wc);
    if (n == 0) {
      const auto byte = static_cast<unsigned char>(text[i]);
      out.push_back(byte >= 0x80 ? static_cast<wchar_t>(kByteStandIn + byte) : kReplacement);
      ++i;
      continue;
    }
    out.push_back(wc);
    i += n;
  }
  return out;
}

std::size_t NarrowCharLength(std::string_view text) {
  if (text.empty()) return 0;
  const NarrowSet& set = Set();
  ScopedThreadLocale scoped(set);
  wchar_t wc = 0;
  std::size_t n = DecodeOne(set, text.data(), text.size(), wc);
  return n == 0 ? 1 : n;
}

bool NarrowAsciiIsItself() { return Set().asciiIsItself; }

bool NarrowAsciiIsAlwaysWhole() { return Set().asciiIsAlwaysWhole; }

bool SetNarrowLocale(const char* name) {
  // Sets are made once per name and kept: another thread may still be converting with one.
  static std::mutex lock;
  static std::map<std::string, const NarrowSet*> made;
  const std::string key = name ? name : "";
  std::lock_guard<std::mutex> guard(lock);
  const NarrowSet*& set = made[key];
  if (!set) set = MakeNarrowSet(key.c_str());
  if (!set) return false;
  CurrentSet().store(set, std::memory_order_release);
  return true;
}

std::string NarrowCharset() { return Set().name; }

std::filesystem::path WideToPath(std::wstring_view name) { return WideToNarrow(name); }

std::wstring PathToWide(const std::filesystem::path& path) { return NarrowToWide(path.native()); }

std::string WideToLibraryPath(std::wstring_view name) { return WideToNarrow(name); }

}  // namespace platform
