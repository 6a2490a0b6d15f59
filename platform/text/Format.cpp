/*
 * Expands a printf-style format over arguments that carry their own type and size. FormatWide
 * parses each conversion into a Spec, takes the next argument and passes it to Number or turns it
 * into text, and Pad appends the result at the requested width. Because the argument's kind
 * decides how it is read, a mismatched conversion still prints something sensible.
 */
#include "platform/text/Format.h"

#include "platform/text/Text.h"

#include <algorithm>
#include <cwchar>

namespace platform {
namespace {

struct Spec {
  bool left = false;
  bool zero = false;
  bool alt = false;
  std::size_t width = 0;
  bool hasPrecision = false;
  std::size_t precision = 0;
};

std::wstring ArgAsText(const FormatArg& a) {
  switch (a.kind()) {
    case FormatArg::Kind::Wide: return std::wstring(a.wide());
    case FormatArg::Kind::Narrow: return NarrowToWide(a.narrow());
    case FormatArg::Kind::Signed: return std::to_wstring(static_cast<std::int64_t>(a.bits()));
    case FormatArg::Kind::Unsigned: return std::to_wstring(a.bits());
    case FormatArg::Kind::Pointer: {
      wchar_t buf[32];
      // Hexadecimal without a 0x prefix or leading zeros.
      std::swprintf(buf, 32, L"%llx", static_cast<unsigned long long>(a.bits()));
      return buf;
    }
    case FormatArg::Kind::None: break;
  }
  return {};
}

// The argument's value cut to its own size, as the formatting functions see a number.
std::uint64_t Truncated(const FormatArg& a) {
  // An int of -1 is held as 64 one bits; with size 4 the mask leaves 0xFFFFFFFF, so %u prints
  // 4294967295 and not a 64-bit number.
  if (a.size() >= 8) return a.bits();
  return a.bits() & ((std::uint64_t{1} << (8 * a.size())) - 1);
}

std::int64_t SignExtended(const FormatArg& a) {
  if (a.size() >= 8) return static_cast<std::int64_t>(a.bits());
  // For size 4 the shift is 32: the value's top bit moves to bit 63 and the signed shift back
  // copies it down, so an unsigned 0xFFFFFFFF prints as -1 with %d. Size must not be 0, which
  // Number ensures by handling text and missing arguments first.
  const unsigned shift = 64 - 8 * static_cast<unsigned>(a.size());
  return static_cast<std::int64_t>(Truncated(a) << shift) >> shift;
}

void Pad(std::wstring& out, const Spec& s, std::wstring body, std::wstring_view prefix = {}) {
  std::size_t len = body.size() + prefix.size();
  // Width is a minimum, so longer text is never cut. The left flag is tested before the zero flag
  // and wins over it. Zeros go between prefix and body: -42 at width 6 gives -00042.
  if (len >= s.width) {
    out.append(prefix);
    out.append(body);
  } else if (s.left) {
    out.append(prefix);
    out.append(body);
    out.append(s.width - len, L' ');
  } else if (s.zero) {
    out.append(prefix);
    out.append(s.width - len, L'0');
    out.append(body);
  } else {
    out.append(s.width - len, L' ');
    out.append(prefix);
    out.append(body);
  }
}

std::wstring Digits(std::uint64_t v, int base, bool upper, const Spec& s) {
  const wchar_t* set = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
  std::wstring d;
  // The loop runs at least once, so zero yields one digit.
  do {
    d.insert(d.begin(), set[v % base]);
    v /= base;
  } while (v);
  if (s.hasPrecision && d.size() < s.precision) d.insert(0, s.precision - d.size(), L'0');
  return d;
}

void Number(std::wstring& out, const Spec& spec, const FormatArg& a, wchar_t type) {
  if (a.kind() != FormatArg::Kind::Signed && a.kind() != FormatArg::Kind::Unsigned &&
      a.kind() != FormatArg::Kind::Pointer) {
    // Text given to a numeric conversion is padded but not cut by the precision; a missing
    // argument becomes blanks, or zeros with the zero flag.
    Pad(out, spec, ArgAsText(a));
    return;
  }
  Spec s = spec;
  // A precision already sets the number of digits, so %08.3d of 5 pads with spaces to "     005".
  if (s.hasPrecision) s.zero = false;
  if (type == L'd' || type == L'i') {
    std::int64_t v = SignExtended(a);
    // Adding 1 before negating keeps the lowest 64-bit value from overflowing, as its magnitude
    // does not fit the signed type.
    std::uint64_t mag = v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
    Pad(out, s, Digits(mag, 10, false, s), v < 0 ? L"-" : L"");
  } else if (type == L'u') {
    Pad(out, s, Digits(Truncated(a), 10, false, s));
  } else {
    std::uint64_t v = Truncated(a);
    const bool upper = type == L'X';
    Pad(out, s, Digits(v, 16, upper, s), (s.alt && v) ? (upper ? L"0X" : L"0x") : L"");
  }
}

}  // namespace

std::wstring FormatWide(std::wstring_view format, std::span<const FormatArg> args, std::size_t maxChars) {
  std::wstring out;
  std::size_t next = 0;
  // Past the end of the list this gives an empty argument, which formats as no text.
  auto take = [&]() -> FormatArg { return next < args.size() ? args[next++] : FormatArg(); };
  std::size_t i = 0;
  while (i < format.size() && out.size() < maxChars) {
    wchar_t c = format[i++];
    if (c != L'%') {
      out.push_back(c);
      continue;
    }
    if (i >= format.size()) break;
    Spec s;
    for (; i < format.size(); ++i) {
      if (format[i] == L'-') s.left = true;
      else if (format[i] == L'0') s.zero = true;
      else if (format[i] == L'#') s.alt = true;
      else break;
    }
    while (i < format.size() && format[i] >= L'0' && format[i] <= L'9') {
      // Capping at every digit keeps a long run of digits from overflowing and bounds the padding:
      // with a limit of 1024, a width of 99999 becomes 1024.
      s.width = std::min<std::size_t>(s.width * 10 + (format[i] - L'0'), maxChars);
      ++i;
    }
    if (i < format.size() && format[i] == L'.') {
      ++i;
      s.hasPrecision = true;
      while (i < format.size() && format[i] >= L'0' && format[i] <= L'9') {
        s.precision = std::min<std::size_t>(s.precision * 10 + (format[i] - L'0'), maxChars);
        ++i;
      }
    }
    // Size prefixes: the argument knows its size, so they only need skipping.
    if (format.substr(i, 3) == L"I64") i += 3;
    while (i < format.size() && (format[i] == L'h' || format[i] == L'l' || format[i] == L'w')) ++i;
    // A conversion cut off by the end of the format prints nothing and takes no argument.
    if (i >= format.size()) break;
    wchar_t type = format[i++];
    switch (type) {
      case L'%': out.push_back(L'%'); break;
      case L'd': case L'i': case L'u': case L'x': case L'X':
        Number(out, s, take(), type);
        break;
      case L'c': case L'C': {
        FormatArg a = take();
        if (a.kind() == FormatArg::Kind::Signed || a.kind() == FormatArg::Kind::Unsigned)
          Pad(out, s, std::wstring(1, static_cast<wchar_t>(a.bits())));
        else
          Pad(out, s, ArgAsText(a));
        break;
      }
      case L's': case L'S': {
        std::wstring text = ArgAsText(take());
        // Counted in wide characters after conversion, so a multibyte character is not split.
        // Numbers are cut too: %.3s of 12345 gives 123.
        if (s.hasPrecision && text.size() > s.precision) text.resize(s.precision);
        Pad(out, s, std::move(text));
        break;
      }
      default:
        // Unknown conversion: written as it stands, like the formatting functions do.
        out.push_back(type);
        break;
    }
  }
  // The loop checks the limit only between steps, so the last conversion may have run past it.
  if (out.size() > maxChars) out.resize(maxChars);
  return out;
}

}  // namespace platform
