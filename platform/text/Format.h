#pragma once
// printf-style formatting of wide text with the conventions of the Windows wide formatting
// functions: "%s" takes a wide string, "%S" a narrow one, "%d"/"%i" signed, "%u" unsigned,
// "%x"/"%X" hexadecimal, "%c" a character, "%%" a percent sign; flags "-", "0", "#", a width
// and a precision; size prefixes (h, l, ll, I64) are accepted and ignored. There is no
// floating point.
//
// The arguments carry their own types, so a mismatch between a conversion and its argument
// prints the argument in its own form instead of reading garbage: "%s" given a number prints
// the number, "%d" given a string prints the string, a missing argument prints nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

class FormatArg {
 public:
  enum class Kind { None, Signed, Unsigned, Pointer, Wide, Narrow };

  FormatArg() = default;
  template <class T>
    requires(std::is_integral_v<T> || std::is_enum_v<T>)
  FormatArg(T v) {  // NOLINT: implicit by design
    if constexpr (std::is_enum_v<T>) {
      using U = std::underlying_type_t<T>;
      *this = FormatArg(static_cast<U>(v));
    } else if constexpr (std::is_same_v<T, bool>) {
      m_kind = Kind::Signed;
      m_bits = static_cast<std::uint64_t>(v ? 1 : 0);
      m_size = sizeof(int);
    } else {
      m_kind = std::is_signed_v<T> ? Kind::Signed : Kind::Unsigned;
      m_bits = static_cast<std::uint64_t>(static_cast<std::conditional_t<std::is_signed_v<T>, std::int64_t, std::uint64_t>>(v));
      m_size = sizeof(T) < sizeof(int) ? sizeof(int) : sizeof(T);
    }
  }
  FormatArg(const wchar_t* s) : m_kind(Kind::Wide), m_wide(s ? std::wstring_view(s) : std::wstring_view(L"(null)")) {}
  FormatArg(wchar_t* s) : FormatArg(static_cast<const wchar_t*>(s)) {}
  FormatArg(const std::wstring& s) : m_kind(Kind::Wide), m_wide(s) {}
  FormatArg(std::wstring_view s) : m_kind(Kind::Wide), m_wide(s) {}
  FormatArg(const char* s) : m_kind(Kind::Narrow), m_narrow(s ? std::string_view(s) : std::string_view("(null)")) {}
  FormatArg(char* s) : FormatArg(static_cast<const char*>(s)) {}
  FormatArg(const std::string& s) : m_kind(Kind::Narrow), m_narrow(s) {}
  FormatArg(std::string_view s) : m_kind(Kind::Narrow), m_narrow(s) {}
  FormatArg(std::nullptr_t) : m_kind(Kind::Pointer), m_bits(0), m_size(sizeof(void*)) {}
  template <class T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char> && !std::is_same_v<std::remove_cv_t<T>, wchar_t>)
  FormatArg(T* p)  // NOLINT: implicit by design; window handles and other pointers
      : m_kind(Kind::Pointer), m_bits(reinterpret_cast<std::uintptr_t>(p)), m_size(sizeof(void*)) {}

  Kind kind() const { return m_kind; }
  std::uint64_t bits() const { return m_bits; }
  std::size_t size() const { return m_size; }
  std::wstring_view wide() const { return m_wide; }
  std::string_view narrow() const { return m_narrow; }

 private:
  Kind m_kind = Kind::None;
  std::uint64_t m_bits = 0;
  std::size_t m_size = 0;
  std::wstring_view m_wide;
  std::string_view m_narrow;
};

// Formats `format` with `args`; the result is cut after `maxChars` characters.
std::wstring FormatWide(std::wstring_view format, std::span<const FormatArg> args,
                        std::size_t maxChars = 1024);

template <class... Args>
std::wstring FormatWideArgs(std::wstring_view format, const Args&... args) {
  const FormatArg list[sizeof...(Args) + 1] = {FormatArg(args)..., FormatArg()};
  return FormatWide(format, std::span<const FormatArg>(list, sizeof...(Args)));
}

}  // namespace platform
