// The registry functions as the programs call them, on the system's registry in the Windows
// build and on the file-backed one on Linux: both must answer alike.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#ifndef _WIN32
#include "tests/core/TempEnv.h"
#endif

namespace {

using namespace platform;

// All tests work below this key, which on Windows lies in the real registry of the current user.
constexpr const wchar_t* kTestKey = L"Software\\Vantro Tests\\Registry API";

// Copies the bytes as they lie in memory; on a little-endian machine 0xDEADBEEF becomes EF BE AD
// DE.
std::vector<std::uint8_t> Bytes(const void* data, std::size_t size) {
  const auto* p = static_cast<const std::uint8_t*>(data);
  return std::vector<std::uint8_t>(p, p + size);
}

// Gives each test an empty key with full access in m_key and deletes it with everything below it
// afterwards.
class RegistryApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bool created = false;
    ASSERT_EQ(m_key.Create(HKEY_CURRENT_USER, kTestKey, KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
    // A leftover key would bring old values into the test, so the test body is skipped. TearDown
    // still runs and removes the key, so the next run can start fresh.
    ASSERT_TRUE(created) << "a key of an earlier run was left behind";
  }
  void TearDown() override {
    // The fixture's own handle is closed first, so it does not stay open on a deleted key.
    m_key.Close();
    RegDeleteTree(HKEY_CURRENT_USER, kTestKey);
  }

#ifndef _WIN32
  // Declared before m_key, so it is set up earlier and destroyed later than the key that lives in
  // it.
  vantro::test::CTempEnv m_env;  // a registry of this test's own
#endif
  CRegKey m_key;
};

TEST_F(RegistryApiTest, ValuesComeBackAsWritten) {
  const std::uint32_t dword = 0xDEADBEEF;
  // Zeros inside and at the end show that the length is stored and not worked out from a
  // terminator.
  const std::uint8_t binary[] = {0, 1, 0, 0xFF, 0};
  // The last characters lie above U+FFFF: each takes two units where wchar_t has 16 bits and one
  // where it has 32, and must come back whole in both.
  const std::wstring astral = L"Gr\u00fc\u00dfe \U0001F600 \U00010348";
  // The empty name stands for the key's default value. The "No bytes" row writes a size of zero,
  // which must be kept as an existing value with no data.
  struct Case {
    const wchar_t* name;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
  } cases[] = {
      {L"", REG_SZ, RegStringToData(L"the default value")},
      {L"Beyond the basic plane", REG_SZ, RegStringToData(astral)},
      {L"Empty string", REG_SZ, RegStringToData(L"")},
      {L"Expandable", REG_EXPAND_SZ, RegStringToData(L"%TEMP%\\x")},
      {L"Number", REG_DWORD, Bytes(&dword, sizeof dword)},
      {L"Binary", REG_BINARY, Bytes(binary, sizeof binary)},
      {L"No bytes", REG_BINARY, {}},
      {L"\u00c4rger \U0001F600", REG_SZ, RegStringToData(L"named beyond the basic plane")},
  };
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValueEx(m_key.get(), c.name, c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size())),
              ERROR_SUCCESS)
        << "[" << WideToUtf8(c.name) << "]";

  // Read through a second handle, so nothing is kept in the first one.
  CRegKey reader;
  ASSERT_EQ(reader.Open(HKEY_CURRENT_USER, kTestKey, KEY_READ), ERROR_SUCCESS);
  for (const auto& c : cases) {
    SCOPED_TRACE("[" + WideToUtf8(c.name) + "]");
    RegValue value;
    ASSERT_EQ(RegGetValue(reader.get(), c.name, &value), ERROR_SUCCESS);
    EXPECT_EQ(value.type, c.type);
    EXPECT_EQ(value.data, c.data);
    std::uint32_t type = REG_NONE, size = 0;
    // A null buffer asks for type and size alone and succeeds, unlike a real buffer that is too
    // small.
    ASSERT_EQ(RegQueryValueEx(reader.get(), c.name, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.data.size());
  }
  std::wstring text;
  ASSERT_EQ(RegQueryString(reader.get(), L"Beyond the basic plane", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, astral);
  std::uint32_t number = 0;
  ASSERT_EQ(RegQueryDword(reader.get(), L"NUMBER", &number), ERROR_SUCCESS) << "names ignore case";
  EXPECT_EQ(number, dword);
}

TEST_F(RegistryApiTest, ReadingIntoABufferTellsTheSizeItNeeds) {
  ASSERT_EQ(RegSetString(m_key.get(), L"Text", L"twelve chars"), ERROR_SUCCESS);
  // Twelve characters and the terminator: 26 bytes with a 2-byte wchar_t, 52 with a 4-byte one.
  const std::uint32_t needed = 13 * sizeof(wchar_t);
  struct Case {
    std::uint32_t buffer;
    LSTATUS status;
  } cases[] = {{0, ERROR_MORE_DATA}, {needed - 1, ERROR_MORE_DATA}, {needed, ERROR_SUCCESS}, {needed + 8, ERROR_SUCCESS}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffer);
    // The extra byte keeps the vector from being empty in the row of size 0; a null pointer would
    // turn the call into a plain size query.
    std::vector<std::uint8_t> buffer(c.buffer + 1, 0xAB);
    // The size goes in as the room available and comes out as the room needed, whether or not the
    // data fitted.
    std::uint32_t size = c.buffer;
    EXPECT_EQ(RegQueryValueEx(m_key.get(), L"Text", nullptr, buffer.data(), &size), c.status);
    EXPECT_EQ(size, needed);
    if (c.status == ERROR_SUCCESS) {
      // The buffer is longer than the data and filled with 0xAB, so the conversion must stop at
      // the terminator.
      EXPECT_EQ(RegDataToString(buffer), L"twelve chars");
    }
  }
}

TEST_F(RegistryApiTest, FailuresHaveTheSystemsCodes) {
  ASSERT_EQ(RegSetString(m_key.get(), L"Text", L"x"), ERROR_SUCCESS);
  CRegKey readOnly;
  ASSERT_EQ(readOnly.Open(HKEY_CURRENT_USER, kTestKey, KEY_READ), ERROR_SUCCESS);
  CRegKey missing;
  std::uint32_t number = 0;
  RegValue value;
  // The calls run from top to bottom while the table is filled, before any result is compared. The
  // refused delete must therefore leave "Text" in place for the row that reads it as a number.
  struct Case {
    const char* what;
    LSTATUS status;
    LSTATUS expected;
  } cases[] = {
      {"open a missing key", missing.Open(m_key.get(), L"No such key", KEY_READ), ERROR_FILE_NOT_FOUND},
      {"read a missing value", RegGetValue(m_key.get(), L"No such value", &value), ERROR_FILE_NOT_FOUND},
      {"delete a missing value", RegDeleteValue(m_key.get(), L"No such value"), ERROR_FILE_NOT_FOUND},
      {"write through a read-only handle", RegSetString(readOnly.get(), L"Text", L"y"), ERROR_ACCESS_DENIED},
      {"delete through a read-only handle", RegDeleteValue(readOnly.get(), L"Text"), ERROR_ACCESS_DENIED},
      {"read a string as a number", RegQueryDword(m_key.get(), L"Text", &number), ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
  std::wstring text;
  ASSERT_EQ(RegQueryString(m_key.get(), L"Text", &text), ERROR_SUCCESS);
  EXPECT_EQ(text, L"x") << "the refused write changed nothing";
}

TEST_F(RegistryApiTest, KeysAreMadeOnTheWayAndListedInOrder) {
  bool created = false;
  CRegKey deep;
  // The missing keys beta and one are made on the way, and created tells about the last key of the
  // path. Repeating the call in other letter case must find the same key.
  ASSERT_EQ(deep.Create(m_key.get(), L"beta\\one\\two", KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  ASSERT_EQ(deep.Create(m_key.get(), L"BETA\\One\\TWO", KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created) << "names ignore case";
  for (const wchar_t* name : {L"Alpha", L"gamma", L"\u00c9t\u00e9"}) {
    CRegKey k;
    ASSERT_EQ(k.Create(m_key.get(), name), ERROR_SUCCESS);
  }
  std::vector<std::wstring> names;
  ASSERT_EQ(RegEnumKeys(m_key.get(), &names), ERROR_SUCCESS);
  // The list keeps the spelling of the first creation, "beta", and the order ignores case, so the
  // capital A and the small b and g do not form separate groups.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Alpha", L"beta", L"gamma", L"\u00c9t\u00e9"}));

  // The values are written out of order, so a list in order of writing would fail.
  for (const wchar_t* name : {L"b", L"A", L"c"}) ASSERT_EQ(RegSetDword(m_key.get(), name, 1), ERROR_SUCCESS);
  std::vector<RegValue> values;
  ASSERT_EQ(RegEnumValues(m_key.get(), &values), ERROR_SUCCESS);
  std::vector<std::wstring> valueNames;
  for (const auto& v : values) valueNames.push_back(v.name);
  EXPECT_EQ(valueNames, (std::vector<std::wstring>{L"A", L"b", L"c"}));
}

TEST_F(RegistryApiTest, DeletingKeys) {
  for (const wchar_t* path : {L"parent\\child", L"parent\\other", L"single"}) {
    CRegKey k;
    ASSERT_EQ(k.Create(m_key.get(), path), ERROR_SUCCESS);
    ASSERT_EQ(RegSetDword(k.get(), L"v", 1), ERROR_SUCCESS);
  }
  ASSERT_EQ(RegSetDword(m_key.get(), L"kept?", 1), ERROR_SUCCESS);
  // Any failure to open counts as absent, so the positive checks also show that the key can be
  // read.
  auto exists = [&](const wchar_t* path) {
    CRegKey k;
    return k.Open(m_key.get(), path, KEY_READ) == ERROR_SUCCESS;
  };

  EXPECT_EQ(RegDeleteKey(m_key.get(), std::wstring(L"parent")), ERROR_ACCESS_DENIED) << "it has subkeys";
  EXPECT_TRUE(exists(L"parent\\child"));
  EXPECT_EQ(RegDeleteKey(m_key.get(), std::wstring(L"single")), ERROR_SUCCESS) << "values do not hold a key";
  EXPECT_FALSE(exists(L"single"));
  // Unlike RegDeleteKey, this takes the subkeys along, and it finds the key in other letter case.
  EXPECT_EQ(RegDeleteTree(m_key.get(), std::wstring(L"PARENT")), ERROR_SUCCESS);
  EXPECT_FALSE(exists(L"parent"));

  CRegKey again;
  ASSERT_EQ(again.Create(m_key.get(), L"again\\below"), ERROR_SUCCESS);
  again.Close();
  // Removes the value "kept?" and the branch "again", while the key itself and the handle m_key
  // stay usable for the checks below.
  EXPECT_EQ(RegDeleteTree(m_key.get(), std::wstring()), ERROR_SUCCESS);
  EXPECT_TRUE(exists(L"")) << "an empty name clears the key and keeps it";
  std::vector<std::wstring> names;
  std::vector<RegValue> values;
  ASSERT_EQ(RegEnumKeys(m_key.get(), &names), ERROR_SUCCESS);
  ASSERT_EQ(RegEnumValues(m_key.get(), &values), ERROR_SUCCESS);
  EXPECT_TRUE(names.empty());
  EXPECT_TRUE(values.empty());
}

TEST_F(RegistryApiTest, AHandleThatIsNoneIsRefused) {
  CRegKey child;
  ASSERT_EQ(child.Create(m_key.get(), L"child"), ERROR_SUCCESS);
  // Detach takes the handle out of the object, so the test can close it by hand and go on using
  // the stale number without child closing it again.
  const HKEY closed = child.Detach();
  ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  RegValue value;
  EXPECT_EQ(RegSetDword(closed, L"v", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegGetValue(closed, L"v", &value), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegEnumKeys(closed, &names), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE) << "closed twice";
  // A number that was never given out as a handle must be refused and not followed as a pointer.
  const HKEY never = reinterpret_cast<HKEY>(std::uintptr_t{0x1234});
  EXPECT_EQ(RegSetDword(never, L"v", 1), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(never), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "the roots stay open";
  // Opening a key below the root after closing it shows that the close had no effect.
  ASSERT_EQ(child.Open(HKEY_CURRENT_USER, kTestKey, KEY_READ), ERROR_SUCCESS);
}

TEST_F(RegistryApiTest, AHandleOfADeletedKeyFails) {
  CRegKey child;
  ASSERT_EQ(child.Create(m_key.get(), L"child"), ERROR_SUCCESS);
  // The key is deleted through its parent while child still has it open. Later calls report a
  // deleted key, not an invalid handle, because the handle itself was never closed.
  ASSERT_EQ(RegDeleteTree(m_key.get(), std::wstring(L"child")), ERROR_SUCCESS);
  EXPECT_EQ(RegSetDword(child.get(), L"v", 1), ERROR_KEY_DELETED);
  CRegKey below;
  // Creating a subkey must fail too, and not bring the deleted key back as a step on the way.
  EXPECT_EQ(below.Create(child.get(), L"below"), ERROR_KEY_DELETED);
}

}  // namespace
