#include "platform/text/Text.h"

#include <gtest/gtest.h>

#include <cstdlib>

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
  // Under a locale that has no such character, it becomes "?". The ASCII locale is checked in
  // a child process so this process keeps its own environment.
  const char* build = std::getenv("VANTRO_BUILD_DIR");
  ASSERT_NE(build, nullptr);
  std::string cmd = std::string("LC_ALL=C ") + build + "/tests/platform_text_test --gtest_filter=TextChild.*";
  if (std::getenv("VANTRO_TEXT_CHILD")) return;
  EXPECT_EQ(std::system(("VANTRO_TEXT_CHILD=1 " + cmd + " >/dev/null").c_str()), 0);
}

TEST(TextChild, AsciiLocaleReplacesWithQuestionMark) {
  if (!std::getenv("VANTRO_TEXT_CHILD")) GTEST_SKIP() << "run by NarrowUsesQuestionMarkForUnrepresentable";
  EXPECT_EQ(platform::WideToNarrow(L"a\u00e4\u20acb"), "a??b");
  EXPECT_EQ(platform::WideToNarrow(L"plain"), "plain");
}

}  // namespace
