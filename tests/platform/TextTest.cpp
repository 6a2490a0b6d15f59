#include "platform/text/Text.h"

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

TEST(Text, NarrowUsesQuestionMarkForUnrepresentable) {
  struct Restore {
    ~Restore() { platform::SetNarrowLocale(""); }
  } restore;
  ASSERT_TRUE(platform::SetNarrowLocale("C"));
  EXPECT_NE(platform::NarrowCharset(), "UTF-8");
  EXPECT_EQ(platform::WideToNarrow(L"a\u00e4\u20acb"), "a??b");
  EXPECT_EQ(platform::WideToNarrow(L"plain"), "plain");
  EXPECT_EQ(platform::NarrowToWide("a\xC3\xA4"), L"a\uFFFD\uFFFD") << "bytes outside ASCII are not characters there";
  ASSERT_TRUE(platform::SetNarrowLocale(""));
  EXPECT_EQ(platform::NarrowCharset(), "UTF-8");
  EXPECT_FALSE(platform::SetNarrowLocale("xx_NO.SUCH-LOCALE"));
}

}  // namespace
