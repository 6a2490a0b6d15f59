// Wide text and its narrow and UTF-8 forms, for wchar_t of 32 bits (Linux) and of 16 bits
// with surrogate pairs (Windows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/text/Text.h"
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

std::wstring Units(std::initializer_list<unsigned> units) {
  std::wstring out;
  for (unsigned u : units) out.push_back(static_cast<wchar_t>(u));
  return out;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

TEST(WideText, CharactersBeyondTheBasicPlaneConvertWhole) {
  struct Case {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {L"\U00010000", "\xF0\x90\x80\x80"},                  // the first beyond U+FFFF
      {L"\U0010FFFF", "\xF4\x8F\xBF\xBF"},                  // the last there is
      {L"\U0001F600", "\xF0\x9F\x98\x80"},                  // an emoji
      {L"a\U0001F600b\u00e4\U00010348", "a\xF0\x9F\x98\x80" "b\xC3\xA4\xF0\x90\x8D\x88"},
      {L"\U0001F600\U0001F601", "\xF0\x9F\x98\x80\xF0\x9F\x98\x81"},  // two in a row
      {L"\uFFFF\uE000\uD7FF", "\xEF\xBF\xBF\xEE\x80\x80\xED\x9F\xBF"},  // just outside the surrogates
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.utf8));
    EXPECT_EQ(Hex(platform::WideToUtf8(c.wide)), Hex(c.utf8));
    EXPECT_EQ(platform::Utf8ToWide(c.utf8), c.wide);
  }
}

TEST(WideText, ASurrogatePairIsOneCharacterOnEveryBuild) {
  // Text that came from UTF-16 holds pairs even where wchar_t has 32 bits.
  EXPECT_EQ(Hex(platform::WideToUtf8(Units({'x', 0xD83D, 0xDE00, 'y'}))), Hex("x\xF0\x9F\x98\x80y"));
}

TEST(WideText, LoneSurrogatesBecomeReplacementCharacters) {
  const std::string bad = "\xEF\xBF\xBD";
  struct Case {
    std::wstring wide;
    std::string utf8;
  } cases[] = {
      {Units({0xD83D}), bad},                         // a high half at the end
      {Units({0xDE00}), bad},                         // a low half alone
      {Units({0xD83D, 'a'}), bad + "a"},              // a high half before a plain character
      {Units({0xDE00, 0xD83D}), bad + bad},           // the halves the wrong way round
      {Units({0xD83D, 0xD83D, 0xDE00}), bad + "\xF0\x9F\x98\x80"},  // a high half, then a pair
  };
  for (const auto& c : cases) EXPECT_EQ(Hex(platform::WideToUtf8(c.wide)), Hex(c.utf8));
  // Encoded surrogates are no characters in UTF-8, not even as a pair.
  EXPECT_EQ(platform::Utf8ToWide("\xED\xA0\xBD\xED\xB8\x80"), L"\uFFFD\uFFFD");
}

// Narrow text in locales that every machine has: the same names on both builds.
TEST(WideText, NarrowTextInUtf8AndInAscii) {
  struct Restore {
    ~Restore() { platform::SetNarrowLocale(""); }
  } restore;
  struct Case {
    const char* locale;
    std::wstring wide;
    std::string narrow;
    bool roundTrips;
  } cases[] = {
      {"C.UTF-8", L"Gr\u00fc\u00dfe \U0001F600", "Gr\xC3\xBC\xC3\x9F" "e \xF0\x9F\x98\x80", true},
      {"C.UTF-8", std::wstring(L"a\0b", 3), std::string("a\0b", 3), true},
      {"C", L"plain text", "plain text", true},
      {"C", L"a\u00e4\u20acb", "a??b", false},
      {"C", L"x\U0001F600y", "x?y", false},  // one character, one default character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + ": " + Hex(c.narrow));
    ASSERT_TRUE(platform::SetNarrowLocale(c.locale));
    EXPECT_EQ(Hex(platform::WideToNarrow(c.wide)), Hex(c.narrow));
    if (c.roundTrips) {
      EXPECT_EQ(platform::NarrowToWide(c.narrow), c.wide);
    }
  }
  ASSERT_TRUE(platform::SetNarrowLocale("C.UTF-8"));
  EXPECT_EQ(platform::NarrowCharset(), "UTF-8");
  EXPECT_FALSE(platform::SetNarrowLocale("xx_NO.SUCH-LOCALE"));
}

// Narrow text is bytes: in every set they come back as they were, also where they are no
// characters of the set.
TEST(WideText, NarrowBytesComeBackUnchanged) {
  struct Restore {
    ~Restore() { platform::SetNarrowLocale(""); }
  } restore;
  const std::string bytes[] = {
      "C:\\Users\\j\xC3\xBCrgen\\Vantro.cab",  // UTF-8 "\u00fc"
      "\xFC\xFF\x80\\a",                         // Latin-1 "\u00fc" and bytes no UTF-8 text has
      "a\xE2\x82",                                 // a UTF-8 sequence cut short
      "\x83",                                       // a lead byte of 932 at the end
      std::string("a\0\xC3\xA4", 4),
  };
  const char* locales[] = {"C", "C.UTF-8",
#ifdef _WIN32
                           ".1252", ".932",
#endif
  };
  for (const char* locale : locales) {
    ASSERT_TRUE(platform::SetNarrowLocale(locale)) << locale;
    for (const std::string& text : bytes)
      EXPECT_EQ(Hex(platform::WideToNarrow(platform::NarrowToWide(text))), Hex(text)) << locale;
  }
  // Under C the bytes outside ASCII are stand-ins.
  ASSERT_TRUE(platform::SetNarrowLocale("C"));
  EXPECT_EQ(platform::NarrowToWide("\xC3\xBC"), Units({0xDCC3, 0xDCBC}));
  // A character whose second half has the code of a stand-in is a character, not a byte.
  ASSERT_TRUE(platform::SetNarrowLocale("C.UTF-8"));
  EXPECT_EQ(Hex(platform::WideToNarrow(L"\U0001F480")), Hex("\xF0\x9F\x92\x80"));
}

// File and folder names beyond the basic plane: made from their UTF-8 form, the system
// lists them with the same names (on Windows, in its own UTF-16, which must be ours).
TEST(WideText, FolderNamesBeyondTheBasicPlane) {
  namespace fs = std::filesystem;
  const auto pathOf = [](const std::wstring& wide) {
    const std::string utf8 = platform::WideToUtf8(wide);
    return fs::path(std::u8string(utf8.begin(), utf8.end()));
  };
  const fs::path root = fs::temp_directory_path() / ("vantro-wide-text-" + std::to_string(std::random_device{}()));
  fs::remove_all(root);
  const std::wstring names[] = {L"Gr\u00fc\u00dfe \U0001F600", L"\u65E5\u672C \U00010348\U0010FFFD", L"plain"};
  for (const std::wstring& name : names) {
    fs::create_directories(root / pathOf(name));
    std::ofstream(root / pathOf(name) / pathOf(name + L".txt")) << "x";
  }
  std::vector<std::wstring> listed;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::u8string utf8 = entry.path().filename().u8string();
    const std::wstring wide = platform::Utf8ToWide(std::string(utf8.begin(), utf8.end()));
    listed.push_back(wide);
#ifdef _WIN32
    EXPECT_EQ(wide, entry.path().filename().wstring());
#endif
  }
  fs::remove_all(root);
  for (const std::wstring& name : names) {
    SCOPED_TRACE(Hex(platform::WideToUtf8(name)));
    EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end());
    EXPECT_NE(std::find(listed.begin(), listed.end(), name + L".txt"), listed.end());
  }
}

#ifdef _WIN32
// The narrow set is the ANSI code page; a Western one and the Japanese one as examples.
TEST(WideText, NarrowTextInCodePages) {
  struct Restore {
    ~Restore() { platform::SetNarrowLocale(""); }
  } restore;
  ASSERT_TRUE(platform::SetNarrowLocale(".1252"));
  EXPECT_EQ(platform::NarrowCharset(), "CP1252");
  EXPECT_EQ(Hex(platform::WideToNarrow(L"Gr\u00fc\u00dfe \u20ac \u0416")), Hex("Gr\xFC\xDF" "e \x80 ?"));
  EXPECT_EQ(platform::NarrowToWide("Gr\xFC\xDF" "e \x80"), L"Gr\u00fc\u00dfe \u20ac");
  EXPECT_TRUE(platform::NarrowAsciiIsItself());
  EXPECT_TRUE(platform::NarrowAsciiIsAlwaysWhole());

  ASSERT_TRUE(platform::SetNarrowLocale(".932"));
  EXPECT_EQ(platform::NarrowCharset(), "CP932");
  EXPECT_TRUE(platform::NarrowAsciiIsItself());
  EXPECT_FALSE(platform::NarrowAsciiIsAlwaysWhole()) << "second bytes take the codes of ASCII";
  EXPECT_EQ(platform::NarrowToWide("\\\x83\x7C"), L"\\\u30DD");
  EXPECT_EQ(Hex(platform::WideToNarrow(L"\u65E5\u672C\u00E4")), Hex("\x93\xFA\x96\x7B?"));
  EXPECT_EQ(platform::NarrowCharLength("\x83\x7C|"), 2u);
  EXPECT_EQ(platform::NarrowCharLength("|\x83"), 1u);
  EXPECT_EQ(platform::NarrowCharLength("\x83"), 1u) << "a lead byte at the end starts no character";

  ASSERT_TRUE(platform::SetNarrowLocale(""));
  EXPECT_EQ(platform::NarrowCharset(), "CP" + std::to_string(::GetACP()));
}
#endif

}  // namespace

TEST(WideText, LowerCaseFollowsTheUnicodeTablesInAnyLocale) {
  struct Case {
    wchar_t upper, lower;
  } cases[] = {
      {L'A', L'a'},           {L'z', L'z'},           {L'1', L'1'},
      {L'\u00C4', L'\u00E4'}, {L'\u00DF', L'\u00DF'}, {L'\u03A3', L'\u03C3'},
      {L'\u0416', L'\u0436'}, {L'\u4E2D', L'\u4E2D'},
  };
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<unsigned>(platform::LowerCaseChar(c.upper)), static_cast<unsigned>(c.lower))
        << std::hex << static_cast<unsigned>(c.upper);
}
