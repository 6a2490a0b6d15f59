#include "platform/text/Text.h"
#include "tests/support/Locales.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>


namespace {

TEST(Text, Utf8RoundTripsEveryPlane) {
  const std::wstring text = L"a\u00e4\u20ac\U0001F600z";
  const std::string utf8 = platform::WideToUtf8(text);
  EXPECT_EQ(utf8, "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(platform::Utf8ToWide(utf8), text);
}

TEST(Text, MalformedUtf8BecomesReplacementCharacters) {
  struct Case {
    std::string input;
    std::wstring expected;
  } cases[] = {
      {"\xC0\xAF", L"\uFFFD"},             // overlong "/"
      {"\xED\xA0\x80", L"\uFFFD"},         // surrogate
      {"a\xE2\x82", L"a\uFFFD"},           // truncated at the end
      {"\x80x", L"\uFFFDx"},               // stray continuation byte
      {"\xF4\x90\x80\x80", L"\uFFFD"},     // beyond U+10FFFF
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::Utf8ToWide(c.input), c.expected) << c.input;
}

TEST(Text, InvalidWideValuesBecomeReplacementInUtf8) {
  std::wstring bad;
  bad.push_back(static_cast<wchar_t>(0xD800));
  bad.push_back(static_cast<wchar_t>(0x110000));
  EXPECT_EQ(platform::WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// The suite runs under LC_ALL=C.UTF-8 (set by the build for every test).
TEST(Text, NarrowFollowsTheLocale) {
  ASSERT_EQ(platform::NarrowCharset(), "UTF-8");
  EXPECT_EQ(platform::WideToNarrow(L"Gr\u00fc\u00dfe"), "Gr\xC3\xBC\xC3\x9F" "e");
  EXPECT_EQ(platform::NarrowToWide("Gr\xC3\xBC\xC3\x9F" "e"), L"Gr\u00fc\u00dfe");
}

struct RestoreNarrowLocale {
  ~RestoreNarrowLocale() { platform::SetNarrowLocale(""); }
};

TEST(Text, NarrowUsesQuestionMarkForUnrepresentable) {
  RestoreNarrowLocale restore;
  ASSERT_TRUE(platform::SetNarrowLocale("C"));
  EXPECT_NE(platform::NarrowCharset(), "UTF-8");
  EXPECT_EQ(platform::WideToNarrow(L"a\u00e4\u20acb"), "a??b");
  EXPECT_EQ(platform::WideToNarrow(L"plain"), "plain");
  ASSERT_TRUE(platform::SetNarrowLocale(""));
  EXPECT_EQ(platform::NarrowCharset(), "UTF-8");
  EXPECT_FALSE(platform::SetNarrowLocale("xx_NO.SUCH-LOCALE"));
}

// Paths and other narrow texts are bytes: whatever the locale, they come back unchanged, also
// where their bytes are no characters of the locale's set.
TEST(Text, NarrowBytesComeBackUnchangedInEveryLocale) {
  RestoreNarrowLocale restore;
  const std::string bytes[] = {
      "/home/j\xC3\xBCrgen/Vantro.cab",  // UTF-8 "ü"
      "/tmp/\xFC\xFF\x80/a",             // Latin-1 "ü" and bytes no UTF-8 text has
      "a\xE2\x82",                       // a UTF-8 sequence cut short
      std::string("a\0\xC3\xA4", 4),
  };
  vantro::test::BuiltLocale sjis = vantro::test::ShiftJisLocale();
  vantro::test::ScopedEnv env;
  if (sjis.ok()) env.Set("LOCPATH", sjis.folder());
  for (const char* locale : {"C", "POSIX", "C.UTF-8", "ja_JP.SJIS"}) {
    if (!platform::SetNarrowLocale(locale)) {
      EXPECT_TRUE(std::string(locale) == "ja_JP.SJIS" && !sjis.ok()) << locale;
      continue;
    }
    for (const std::string& text : bytes)
      EXPECT_EQ(platform::WideToNarrow(platform::NarrowToWide(text)), text) << locale << " " << text;
  }
  // Under C the bytes outside ASCII are stand-ins, which no UTF-8 text can carry.
  ASSERT_TRUE(platform::SetNarrowLocale("C"));
  EXPECT_EQ(platform::NarrowToWide("\xC3\xBC"), (std::wstring{wchar_t(0xDCC3), wchar_t(0xDCBC)}));
  EXPECT_EQ(platform::WideToUtf8(platform::NarrowToWide("\xC3\xBC")), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// A Shift_JIS locale converts as code page 932 does: 0x5C is the backslash and 0x7E the
// tilde (the C library's Shift_JIS makes them the yen sign and the overline).
TEST(Text, ShiftJisLocaleFollowsCodePage932) {
  vantro::test::BuiltLocale sjis = vantro::test::ShiftJisLocale();
  if (!sjis.ok()) GTEST_SKIP() << sjis.problem();
  RestoreNarrowLocale restore;
  vantro::test::ScopedEnv env;
  env.Set("LOCPATH", sjis.folder());
  ASSERT_TRUE(platform::SetNarrowLocale("ja_JP.SJIS"));
  EXPECT_EQ(platform::NarrowCharset(), "CP932");
  EXPECT_TRUE(platform::NarrowAsciiIsItself());
  EXPECT_FALSE(platform::NarrowAsciiIsAlwaysWhole());
  struct Case {
    std::string narrow;
    std::wstring wide;
  } cases[] = {
      {"/p/\\d+\\.html~", L"/p/\\d+\\.html~"},
      {"\x83\x7C", L"\u30DD"},        // a katakana whose second byte is the code of "|"
      {"\x81\x5F", L"\uFF3C"},        // the full-width backslash
      {"\x93\xFA\x96\x7B", L"\u65E5\u672C"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::NarrowToWide(c.narrow), c.wide) << c.narrow;
    EXPECT_EQ(platform::WideToNarrow(c.wide), c.narrow) << c.narrow;
  }
  EXPECT_EQ(platform::WideToNarrow(L"a\u00E4"), "a?") << "932 has no a-umlaut";
  EXPECT_EQ(platform::NarrowCharLength("\x83\x7C|"), 2u);
  EXPECT_EQ(platform::NarrowCharLength("|\x83"), 1u);
  EXPECT_EQ(platform::NarrowCharLength("\x83"), 1u) << "a lead byte at the end starts no character";
}

}  // namespace
