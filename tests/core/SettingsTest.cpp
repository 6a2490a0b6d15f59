/*
 * Checks how the settings getters and setters map to values under Software\Vantro in the current
 * user's registry. The fixture can write a value of any type and size by hand and read back the
 * raw type and bytes, so each side is tested without relying on the other. Values that are missing
 * or malformed must lead to the default, and the setters must store the expected types. The tests
 * count on the key being absent when they start.
 */
#include "addon/core/Settings.h"

#include <gtest/gtest.h>

#include "tests/core/TempEnv.h"

namespace {

using namespace platform;
using vantro::test::CTempEnv;

class SettingsTest : public ::testing::Test {
 protected:
  // Writes a value by hand, as an installer or an administrator would.
  static void Put(std::wstring_view name, std::uint32_t type, const void* data, std::uint32_t size) {
    // Create makes the key if it is absent, so a test can place a value before any setter has run.
    // A failed ASSERT returns from this helper alone, and the test itself goes on.
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key.get(), name, type, data, size), ERROR_SUCCESS);
  }
  static void PutDword(std::wstring_view name, std::uint32_t v) { Put(name, REG_DWORD, &v, 4); }
  static void PutString(std::wstring_view name, std::wstring_view v, std::uint32_t type = REG_SZ) {
    auto data = RegStringToData(v);
    Put(name, type, data.data(), static_cast<std::uint32_t>(data.size()));
  }
  // Returns the raw type and bytes, which the getters would hide behind their defaults.
  static RegValue Get(std::wstring_view name) {
    CRegKey key;
    RegValue v;
    EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_SUCCESS);
    EXPECT_EQ(RegGetValue(key.get(), name, &v), ERROR_SUCCESS);
    return v;
  }

  CTempEnv m_env;
};

TEST_F(SettingsTest, DefaultsWithoutTheKey) {
  EXPECT_TRUE(vantro::GetFirstStart());
  EXPECT_TRUE(vantro::GetShowDemo());
  EXPECT_EQ(vantro::GetToastMethod(), 3);
  EXPECT_EQ(vantro::GetLastUpdate(), 0u);
  EXPECT_EQ(vantro::GetLastDownload(), 0u);
  EXPECT_EQ(vantro::GetPartnerId(), L"");
  EXPECT_EQ(vantro::GetCHash(), L"");
  CRegKey key;
  // Open does not create a missing key, so this check cannot itself bring about what it looks for.
  EXPECT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_FILE_NOT_FOUND) << "getters create nothing";
}

TEST_F(SettingsTest, FirstWriteCreatesTheKey) {
  vantro::SetLastDownload(0x12345678u);
  EXPECT_EQ(vantro::GetLastDownload(), 0x12345678u);
  const RegValue v = Get(L"lastdownload");
  EXPECT_EQ(v.type, REG_DWORD);
  EXPECT_EQ(v.data.size(), 4u);
}

TEST_F(SettingsTest, SettersWriteTheirTypes) {
  // The largest 32-bit value shows that times are kept unsigned and in full.
  vantro::SetLastUpdate(0xFFFFFFFFu);
  vantro::SetStatusDisabled(true);
  vantro::SetFirstStart(false);
  vantro::SetShowDemo(true);
  vantro::SetPartnerId(L"partner-7");
  EXPECT_EQ(vantro::GetLastUpdate(), 0xFFFFFFFFu);
  // The start value 9 is neither 0 nor 1, so a query that left it untouched would be noticed.
  std::uint32_t d = 9;
  CRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryDword(key.get(), L"statusdisabled", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 1u);
  // Turning the flag off stores a 0 and does not delete the value.
  vantro::SetStatusDisabled(false);
  ASSERT_EQ(RegQueryDword(key.get(), L"statusdisabled", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 0u);
  ASSERT_EQ(RegQueryDword(key.get(), L"firststart", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 0u);
  ASSERT_EQ(RegQueryDword(key.get(), L"showdemo", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 1u);
  const RegValue p = Get(L"partnerId");
  EXPECT_EQ(p.type, REG_SZ);
  EXPECT_EQ(p.data, RegStringToData(L"partner-7")) << "characters and the terminating null";
  EXPECT_EQ(vantro::GetPartnerId(), L"partner-7");
  EXPECT_FALSE(vantro::GetFirstStart());
}

TEST_F(SettingsTest, FlagInterpretation) {
  // A stored flag is true for exactly 1; 2 and 0xFFFFFFFF read as false although they are nonzero.
  struct Case {
    std::uint32_t stored;
    bool expected;
  } cases[] = {{1, true}, {0, false}, {2, false}, {0xFFFFFFFFu, false}};
  for (const auto& c : cases) {
    PutDword(L"FirstStart", c.stored);  // names are case-insensitive
    EXPECT_EQ(vantro::GetFirstStart(), c.expected) << c.stored;
  }
  // The text "0" would give false if it were converted, so true proves that the default was used.
  PutString(L"firststart", L"0");
  EXPECT_TRUE(vantro::GetFirstStart()) << "a string counts as missing";
  // All bytes are zero for the same reason: read as a number they would give false, while the
  // default is true.
  const std::uint8_t three[3] = {0, 0, 0};
  Put(L"showdemo", REG_DWORD, three, 3);
  EXPECT_TRUE(vantro::GetShowDemo()) << "a short DWORD counts as missing";
  const std::uint8_t eight[8] = {};
  Put(L"showdemo", REG_DWORD, eight, 8);
  EXPECT_TRUE(vantro::GetShowDemo()) << "a DWORD larger than its buffer counts as missing";
}

TEST_F(SettingsTest, WrongTypeIsOverwrittenByTheNextWrite) {
  PutString(L"firststart", L"1");
  // This true is the default for a value of the wrong type, not the text "1" being understood.
  EXPECT_TRUE(vantro::GetFirstStart());
  vantro::SetFirstStart(false);
  EXPECT_EQ(Get(L"firststart").type, REG_DWORD);
  EXPECT_FALSE(vantro::GetFirstStart());
}

TEST_F(SettingsTest, ToastMethodIsReturnedUnchanged) {
  // Numbers are passed through without a range check, so 7 comes back as 7. Text gives the default
  // 3, even when it spells a number.
  PutDword(L"toastmethod", 7);
  EXPECT_EQ(vantro::GetToastMethod(), 7);
  PutDword(L"toastmethod", 4);
  EXPECT_EQ(vantro::GetToastMethod(), 4);
  PutString(L"toastmethod", L"4");
  EXPECT_EQ(vantro::GetToastMethod(), 3);
}

TEST_F(SettingsTest, StringLimitsAndForms) {
  // The buffer holds 256 characters including the null: 255 characters just fit, while 256 need
  // 257 places and read as empty rather than cut.
  const std::wstring s255(255, L'p');
  PutString(L"partnerId", s255);
  EXPECT_EQ(vantro::GetPartnerId(), s255);
  PutString(L"partnerId", std::wstring(256, L'p'));
  EXPECT_EQ(vantro::GetPartnerId(), L"");
  PutString(L"partnerId", L"%USERPROFILE%\\x", REG_EXPAND_SZ);
  EXPECT_EQ(vantro::GetPartnerId(), L"%USERPROFILE%\\x") << "not expanded";
  PutString(L"chash", L"");
  EXPECT_EQ(vantro::GetCHash(), L"");
  PutString(L"chash", L"abc");
  EXPECT_EQ(vantro::GetCHash(), L"abc");

  // Not whole characters, no terminating null, another type: all read as empty.
  const wchar_t noNull[3] = {L'a', L'b', L'c'};
  Put(L"chash", REG_SZ, noNull, sizeof noNull);
  EXPECT_EQ(vantro::GetCHash(), L"");
  const wchar_t ok[2] = {L'a', L'\0'};
  // One byte is missing, so the data ends in the middle of the terminating character.
  Put(L"chash", REG_SZ, ok, sizeof ok - 1);
  EXPECT_EQ(vantro::GetCHash(), L"");
  Put(L"chash", REG_BINARY, ok, sizeof ok);
  EXPECT_EQ(vantro::GetCHash(), L"");
  // A size of zero stores a string value without even a terminator.
  Put(L"chash", REG_SZ, ok, 0);
  EXPECT_EQ(vantro::GetCHash(), L"");
  // A full buffer of 256 characters without its null is not a string either.
  std::wstring full(256, L'q');
  // The data fills the buffer exactly, so the size alone would pass; the missing null makes it
  // read as empty.
  Put(L"chash", REG_SZ, full.data(), 256 * sizeof(wchar_t));
  EXPECT_EQ(vantro::GetCHash(), L"");
}

// The getters must read the registry on each call. A cached 3 would miss the 4 written by hand,
// and a cached 4 would hide the deletion that brings back the default.
TEST_F(SettingsTest, ChangesByOthersAreSeenAtOnce) {
  EXPECT_EQ(vantro::GetToastMethod(), 3);
  PutDword(L"toastmethod", 4);
  EXPECT_EQ(vantro::GetToastMethod(), 4);
  CRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_SUCCESS);
  ASSERT_EQ(RegDeleteValue(key.get(), L"toastmethod"), ERROR_SUCCESS);
  EXPECT_EQ(vantro::GetToastMethod(), 3);
}

}  // namespace
