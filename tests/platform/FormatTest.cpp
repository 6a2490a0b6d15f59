/*
 * Pins down a printf-style formatter for wide text by comparing whole results. The cases go
 * through FormatWideArgs, except one that builds a FormatArg itself to call FormatWide with its
 * own limit.
 */
#include "platform/text/Format.h"

#include <gtest/gtest.h>

#include <string>

using platform::FormatWideArgs;

namespace {

TEST(Format, WindowsConventions) {
  const std::wstring wide = L"Kamera";
  EXPECT_EQ(FormatWideArgs(L"CheckPage>> retrieved offers amount: %d", 3), L"CheckPage>> retrieved offers amount: 3");
  // In a wide format %s takes wide text, where standard C would read it as narrow; %S takes the
  // narrow text.
  EXPECT_EQ(FormatWideArgs(L"[%s] service: [%s]", wide, L"pangora"), L"[Kamera] service: [pangora]");
  EXPECT_EQ(FormatWideArgs(L"%S", "narrow"), L"narrow");
  EXPECT_EQ(FormatWideArgs(L"%x %X %#x", 255, 255, 255), L"ff FF 0xff");
  EXPECT_EQ(FormatWideArgs(L"%d", -7), L"-7");
  EXPECT_EQ(FormatWideArgs(L"%x", -1), L"ffffffff");
  EXPECT_EQ(FormatWideArgs(L"%u", 4294967295u), L"4294967295");
  EXPECT_EQ(FormatWideArgs(L"%d", 4294967295u), L"-1");  // %d reads a 32-bit number as signed
  EXPECT_EQ(FormatWideArgs(L"%5d|%-5d|%05d", 42, 42, 42), L"   42|42   |00042");
  EXPECT_EQ(FormatWideArgs(L"%.3s", L"abcdef"), L"abc");
  EXPECT_EQ(FormatWideArgs(L"%c%c", L'o', 'k'), L"ok");
  EXPECT_EQ(FormatWideArgs(L"100%%"), L"100%");
  EXPECT_EQ(FormatWideArgs(L"%ld %lu %I64d", 1L, 2UL, 3LL), L"1 2 3");
}

TEST(Format, MismatchedOrMissingArgumentsNeverReadGarbage) {
  // The argument's real type wins over the conversion letter, so text under %d prints as text.
  EXPECT_EQ(FormatWideArgs(L"%d", L"text"), L"text");
  EXPECT_EQ(FormatWideArgs(L"%s", 12), L"12");
  // Conversions without an argument print nothing, and the literal text between them stays.
  EXPECT_EQ(FormatWideArgs(L"%s and %d"), L" and ");
  EXPECT_EQ(FormatWideArgs(L"%s", static_cast<const wchar_t*>(nullptr)), L"(null)");
  EXPECT_EQ(FormatWideArgs(L"trailing %"), L"trailing ");
}

TEST(Format, PointersPrintAsHexadecimal) {
  auto* p = reinterpret_cast<int*>(std::uintptr_t{0xbeef});
  EXPECT_EQ(FormatWideArgs(L"%x", p), L"beef");
}

TEST(Format, CutsAtTheLimit) {
  std::wstring longText(3000, L'x');
  EXPECT_EQ(FormatWideArgs(L"%s", longText).size(), 1024u);
  const platform::FormatArg arg(longText);
  // The limit counts the whole result: "ab" plus eight of the 3000 x make 10.
  EXPECT_EQ(platform::FormatWide(L"ab%s", std::span(&arg, 1), 10), L"abxxxxxxxx");
  // This width does not fit 32 bits, so it must be capped without overflowing.
  EXPECT_EQ(FormatWideArgs(L"%99999999999d", 1).size(), 1024u);
}

}  // namespace
