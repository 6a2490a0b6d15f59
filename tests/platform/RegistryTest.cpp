/*
 * Tests a registry whose keys and values are kept as files below folders that environment
 * variables choose. The fixture gives a test its own temporary environment; the test then works
 * through CRegKey handles and the Reg functions, and in places looks at the files themselves. The
 * tests of the classes root write through one hive and read through another, with two small
 * helpers that ask about a key by path. The stress test at the end forks processes whose threads
 * share one key, and writes payloads that can be recomputed from their own first eight bytes, so a
 * reader can tell a whole value from a mixed one.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/text/Text.h"
#include "tests/core/TempEnv.h"

namespace {

using namespace platform;
using vantro::test::CTempEnv;

// A failed open of whatever kind counts as absent, so a false result does not prove
// ERROR_FILE_NOT_FOUND. Tests that care about the reason call Open themselves and compare the
// code.
bool Exists(HKEY root, const std::wstring& path) {
  CRegKey k;
  return k.Open(root, path, KEY_READ) == ERROR_SUCCESS;
}

// The default value of a key, or "<missing>".
std::wstring RegistryValue(HKEY root, const std::wstring& path) {
  CRegKey key;
  // The marker is set before the open, so a key that cannot be opened gives it back and compares
  // unequal to the values the tests write.
  std::wstring value = L"<missing>";
  if (key.Open(root, path, KEY_READ) == ERROR_SUCCESS) RegQueryString(key.get(), L"", &value);
  return value;
}

// googletest builds a new fixture object for each TEST_F, so the keys one test makes are not there
// for the next.
class RegistryTest : public ::testing::Test {
 protected:
  CTempEnv m_env;
};

TEST_F(RegistryTest, TreesComeFromTheEnvironment) {
  const std::filesystem::path dir = m_env.dir();
  // Each row is a full setting of the four variables and the two folders expected from it. In the
  // first row all four are set and /r answers for both trees; in the fifth the two separate
  // variables win over XDG_CONFIG_HOME. A relative XDG_CONFIG_HOME is passed over, and the folder
  // falls back to .config below the home folder.
  struct Case {
    const char* both;     // VANTRO_REGISTRY
    const char* user;     // VANTRO_USER_REGISTRY
    const char* machine;  // VANTRO_MACHINE_REGISTRY
    const char* xdg;      // XDG_CONFIG_HOME
    std::filesystem::path userFolder, machineFolder;
  } cases[] = {
      {"/r", "/u", "/m", "/x", "/r", "/r"},
      {nullptr, nullptr, nullptr, "/x", "/x/vantro/registry", kMachineRegistryFolder},
      {nullptr, nullptr, nullptr, nullptr, dir / "home/.config/vantro/registry", kMachineRegistryFolder},
      {nullptr, nullptr, nullptr, "relative", dir / "home/.config/vantro/registry", kMachineRegistryFolder},
      {nullptr, "/u", "/m", "/x", "/u", "/m"},
      {"", "/u", nullptr, nullptr, "/u", kMachineRegistryFolder},
  };
  for (const auto& c : cases) {
    for (auto [name, value] : {std::pair{"VANTRO_REGISTRY", c.both}, std::pair{"VANTRO_USER_REGISTRY", c.user},
                               std::pair{"VANTRO_MACHINE_REGISTRY", c.machine}, std::pair{"XDG_CONFIG_HOME", c.xdg}}) {
      // A null entry removes the variable instead of skipping it; otherwise the value of an
      // earlier row would still be set and decide this one.
      if (value)
        ::setenv(name, value, 1);
      else
        ::unsetenv(name);
    }
    EXPECT_EQ(RegistryUserFolder(), c.userFolder) << c.userFolder;
    EXPECT_EQ(RegistryMachineFolder(), c.machineFolder) << c.machineFolder;
  }
  ::unsetenv("VANTRO_USER_REGISTRY");
  ::unsetenv("VANTRO_MACHINE_REGISTRY");
}

TEST_F(RegistryTest, TheCurrentUserCanBeAnotherUsersTree) {
  ::unsetenv("VANTRO_REGISTRY");
  ::unsetenv("VANTRO_USER_REGISTRY");
  // VANTRO_REGISTRY has to be unset by now, since it outranks the chosen user, as the last check
  // of this test shows. The assertion stops the test on failure because the next line compares
  // against the folder of user 0.
  ASSERT_TRUE(RegUseCurrentUserOf(0)) << "root is in every password database";
  // Three steps up strip registry, vantro and .config: with a home of /root the folder is
  // /root/.config/vantro/registry, and what remains is /root.
  EXPECT_EQ(RegistryUserFolder().parent_path().parent_path().parent_path(), std::filesystem::path(::getpwuid(0)->pw_dir));
  EXPECT_FALSE(RegUseCurrentUserOf(0x7FFFFFF0u)) << "no such user";
  ::setenv("VANTRO_REGISTRY", (m_env.dir() / "registry").c_str(), 1);
  EXPECT_EQ(RegistryUserFolder(), m_env.dir() / "registry") << "one folder for both trees holds";
  ::unsetenv("VANTRO_USER_REGISTRY");
}

TEST(RegistryParse, DwordDataIsDigitsOnly) {
  // The rows sit on the edges of the range: 4294967295 is the largest 32-bit value and 4294967296
  // is one too many, in decimal and in hex alike. The twenty nines do not fit 64 bits either, so a
  // wider sum that wraps would be caught. U+0665 is a digit in Unicode but not an ASCII one, and
  // is refused.
  struct Case {
    const wchar_t* text;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {L"0", true, 0},          {L"5", true, 5},           {L"007", true, 7},
      {L"4294967295", true, 0xFFFFFFFFu}, {L"0x10", true, 16}, {L"0XfF", true, 255},
      {L"0xFFFFFFFF", true, 0xFFFFFFFFu}, {L"4294967296", false, 0}, {L"0x100000000", false, 0},
      {L"", false, 0},          {L" 5", false, 0},         {L"5 ", false, 0},
      {L"+5", false, 0},        {L"-1", false, 0},         {L"0x", false, 0},
      {L"0x 5", false, 0},      {L"0x-5", false, 0},       {L"x5", false, 0},
      {L"12a", false, 0},       {L"\u0665", false, 0},      {L"99999999999999999999", false, 0},
  };
  for (const auto& c : cases) {
    // No row expects 12345, so a parse that reports success without storing a value fails the
    // comparison below.
    std::uint32_t v = 12345;
    EXPECT_EQ(RegParseDword(c.text, &v), c.ok) << "\"" << platform::WideToUtf8(c.text) << "\"";
    // For refused text only the return value is checked; what the output then holds is left open.
    if (c.ok) {
      EXPECT_EQ(v, c.value) << platform::WideToUtf8(c.text);
    }
  }
}

TEST_F(RegistryTest, KeysAreCreatedOnTheWayAndOpenedCaseInsensitively) {
  CRegKey missing;
  EXPECT_EQ(missing.Open(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_FILE_NOT_FOUND);
  CRegKey key;
  bool created = false;
  // Neither Software nor Vantro exists yet, as the failed Open above shows, so this one call has
  // to make all three levels.
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Vantro\\Deep", KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
  EXPECT_TRUE(created);
  // The same key in other letter case must be found, not made a second time; the flag turning from
  // true to false shows it.
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"SOFTWARE\\vantro\\deep", KEY_ALL_ACCESS, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
  CRegKey again;
  EXPECT_EQ(again.Open(HKEY_CURRENT_USER, L"software\\VANTRO"), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  ASSERT_EQ(RegEnumKeys(again.get(), &names), ERROR_SUCCESS);
  EXPECT_EQ(names, std::vector<std::wstring>{L"Deep"}) << "the first spelling is kept";
  CRegKey sw;
  ASSERT_EQ(sw.Open(HKEY_CURRENT_USER, L"Software"), ERROR_SUCCESS);
  // The vector still holds Deep from the first enumeration. Expecting Vantro alone also checks
  // that RegEnumKeys replaces the contents and does not append.
  ASSERT_EQ(RegEnumKeys(sw.get(), &names), ERROR_SUCCESS);
  EXPECT_EQ(names, std::vector<std::wstring>{L"Vantro"});
}

// Values are written with one spelling and read back with another, which covers the
// case-insensitive lookup of value names along with the types.
TEST_F(RegistryTest, TypedValuesRoundTrip) {
  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetDword(key.get(), L"ToastMethod", 7), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(key.get(), L"partnerId", L"p\u00e4rtner"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(key.get(), L"path", L"%TEMP%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
  ASSERT_EQ(RegSetBinary(key.get(), L"blob", {0, 1, 2, 255}), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(key.get(), L"", L"default"), ERROR_SUCCESS);

  std::uint32_t d = 0;
  EXPECT_EQ(RegQueryDword(key.get(), L"toastmethod", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 7u);
  std::wstring s;
  EXPECT_EQ(RegQueryString(key.get(), L"PARTNERID", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, L"p\u00e4rtner");
  EXPECT_EQ(RegQueryString(key.get(), L"path", &s), ERROR_SUCCESS);
  // The query hands back the text as stored: %TEMP% is not expanded, although the value was
  // written as REG_EXPAND_SZ.
  EXPECT_EQ(s, L"%TEMP%\\x");
  EXPECT_EQ(RegQueryString(key.get(), L"", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, L"default");
  // The blob is four bytes long, just as a DWORD is, so the refusal has to come from the type and
  // not from the size.
  EXPECT_EQ(RegQueryDword(key.get(), L"blob", &d), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegQueryDword(key.get(), L"nothing", &d), ERROR_FILE_NOT_FOUND);

  std::vector<RegValue> values;
  ASSERT_EQ(RegEnumValues(key.get(), &values), ERROR_SUCCESS);
  std::vector<std::wstring> names;
  for (const auto& v : values) names.push_back(v.name);
  // The order ignores case and is not the order of writing: ToastMethod was written first and
  // comes last. A comparison by character code would put its capital T before blob.
  EXPECT_EQ(names, (std::vector<std::wstring>{L"", L"blob", L"partnerId", L"path", L"ToastMethod"}));
  // Index 1 is blob by the order checked just above; a value added to this test may shift it.
  EXPECT_EQ(values[1].type, REG_BINARY);
  EXPECT_EQ(values[1].data, (std::vector<std::uint8_t>{0, 1, 2, 255}));
}

// The size argument goes both ways: the caller passes the room in bytes and gets back the bytes
// the value takes.
TEST_F(RegistryTest, QueryReportsSizesLikeTheRegistry) {
  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"k"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(key.get(), L"s", L"abc"), ERROR_SUCCESS);
  std::uint32_t type = 0, size = 0;
  EXPECT_EQ(RegQueryValueEx(key.get(), L"s", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  // Three letters and the terminating null make four characters, and the size counts bytes, not
  // characters.
  EXPECT_EQ(size, 4 * sizeof(wchar_t));
  wchar_t small[2];
  // The query before left the full size of the value here. Without this reset the call would be
  // told of more room than the two characters of small.
  size = sizeof small;
  EXPECT_EQ(RegQueryValueEx(key.get(), L"s", &type, small, &size), ERROR_MORE_DATA);
  // Even when the data does not fit, the size needed is reported, so a caller can allocate that
  // much and ask again.
  EXPECT_EQ(size, 4 * sizeof(wchar_t));
  wchar_t big[8] = {};
  size = sizeof big;
  EXPECT_EQ(RegQueryValueEx(key.get(), L"s", &type, big, &size), ERROR_SUCCESS);
  EXPECT_STREQ(big, L"abc");
  ASSERT_EQ(RegSetValueEx(key.get(), L"empty", REG_BINARY, nullptr, 0), ERROR_SUCCESS);
  // A number the result cannot have, so a query that leaves the size untouched for an empty value
  // does not pass.
  size = 99;
  EXPECT_EQ(RegQueryValueEx(key.get(), L"empty", &type, big, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, NamesAreDataNeverPaths) {
  // Names that would mean something to a file system or to an escaping scheme: parent folders, a
  // slash, a null, a slash already written as a percent escape. The explicit length 6 is needed
  // for the name with the null; built from the bare literal the string would end after its first
  // three characters.
  const std::wstring names[] = {L"..", L".", L"../../escape", L"a/b", std::wstring(L"nul\0in", 6), L"%2F", L"~", L".name"};
  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software"), ERROR_SUCCESS);
  // Each name serves as a subkey, as a value name in that subkey, and as a value name beside it,
  // so the mapping to files is tried for both keys and values.
  for (const auto& n : names) {
    CRegKey sub;
    ASSERT_EQ(sub.Create(key.get(), n), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(sub.get(), n, n), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(key.get(), n, n), ERROR_SUCCESS);
  }
  // Reading starts only after everything is written. If two names shared a file, the later write
  // would have replaced the earlier one, and its name would come back here.
  for (const auto& n : names) {
    CRegKey sub;
    ASSERT_EQ(sub.Open(key.get(), n), ERROR_SUCCESS);
    RegValue v;
    ASSERT_EQ(RegGetValue(sub.get(), n, &v), ERROR_SUCCESS);
    EXPECT_EQ(v.name, n);
    ASSERT_EQ(RegGetValue(key.get(), n, &v), ERROR_SUCCESS);
    EXPECT_EQ(v.name, n);
  }
  std::vector<std::wstring> keys;
  ASSERT_EQ(RegEnumKeys(key.get(), &keys), ERROR_SUCCESS);
  // One subkey for each name: two names falling together on disk would make the count smaller.
  EXPECT_EQ(keys.size(), std::size(names));
  // Everything stayed below the registry root.
  for (const auto& e : std::filesystem::directory_iterator(m_env.dir()))
    EXPECT_TRUE(e.path().filename() == "registry" || e.path().filename() == "home") << e.path();
  // "a/b" is one name, not the key "b" below "a".
  CRegKey a;
  EXPECT_EQ(a.Open(key.get(), L"a"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, LongNames) {
  CRegKey key;
  // The limit counts characters, not bytes: 255 of these letters take 510 bytes in UTF-8, more
  // than the 255 bytes common Linux file systems allow for one file name.
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, std::wstring(255, L'\u00e4')), ERROR_SUCCESS);
  CRegKey tooLong;
  EXPECT_EQ(tooLong.Create(HKEY_CURRENT_USER, std::wstring(256, L'k')), ERROR_INVALID_PARAMETER);
  // The names are 1001 characters long and differ only in the last. If names were cut at 1000, the
  // second write would replace the first, and reading a would give 2.
  const std::wstring a = std::wstring(1000, L'v') + L"a", b = std::wstring(1000, L'v') + L"b";
  ASSERT_EQ(RegSetDword(key.get(), a, 1), ERROR_SUCCESS);
  ASSERT_EQ(RegSetDword(key.get(), b, 2), ERROR_SUCCESS);
  std::uint32_t d = 0;
  ASSERT_EQ(RegQueryDword(key.get(), a, &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 1u);
  ASSERT_EQ(RegQueryDword(key.get(), b, &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 2u);
}

// A key too deep for the files behind it is refused before any key on its way is made; one
// that fits takes values of every length.
TEST_F(RegistryTest, TooDeepKeysAreRefusedWhole) {
  auto path = [](int levels) {
    std::wstring p;
    for (int i = 0; i < levels; ++i) p += L"Level" + std::to_wstring(i) + L"\\";
    return p;
  };
  CRegKey existing;
  ASSERT_EQ(existing.Create(HKEY_CURRENT_USER, L"Software\\Deep"), ERROR_SUCCESS);
  // Tried once directly below the root and once below a key that exists, since the refusal must
  // leave no Level0 behind in either place.
  for (const std::wstring& below : {std::wstring(L""), std::wstring(L"Software\\Deep\\")}) {
    CRegKey key;
    EXPECT_EQ(key.Create(HKEY_CURRENT_USER, below + path(400)), ERROR_FILENAME_EXCED_RANGE);
    EXPECT_FALSE(Exists(HKEY_CURRENT_USER, below + L"Level0")) << WideToUtf8(below);
  }
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, L"Software\\Deep")) << "what was there stays";
  int fits = 1, refused = 400;  // the deepest that fits, found by halving
  // Halving between a depth taken to fit and one that is refused: the first try is (1 + 400) / 2 =
  // 200, and its outcome moves one of the two bounds. The loop ends when the bounds are
  // neighbours. Keys made by successful tries stay below Fit, and deeper tries go through them.
  while (fits + 1 < refused) {
    const int levels = (fits + refused) / 2;
    CRegKey key;
    (key.Create(HKEY_CURRENT_USER, L"Fit\\" + path(levels)) == ERROR_SUCCESS ? fits : refused) = levels;
  }
  // Guards the search too: if every try had failed, fits would still be 1, a depth that was never
  // tried.
  ASSERT_GT(fits, 100);
  CRegKey deepest;
  ASSERT_EQ(deepest.Open(HKEY_CURRENT_USER, L"Fit\\" + path(fits)), ERROR_SUCCESS);
  // A value needs a path longer than that of its key. At the deepest key that was accepted, even a
  // name of 2000 characters must still find room.
  const std::wstring longName(2000, L'n');
  ASSERT_EQ(RegSetDword(deepest.get(), longName, 7), ERROR_SUCCESS);
  std::uint32_t d = 0;
  EXPECT_EQ(RegQueryDword(deepest.get(), longName, &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 7u);
  // Deleting has to manage the greatest depth as well, not only creating and reading.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, L"Fit"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, DeletingValuesKeysAndTrees) {
  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Vantro\\Sub\\Deeper"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetDword(key.get(), L"v", 1), ERROR_SUCCESS);
  // Written as v and deleted as V; the second delete then finds nothing, which shows that the
  // first one took the same value.
  EXPECT_EQ(RegDeleteValue(key.get(), L"V"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(key.get(), L"v"), ERROR_FILE_NOT_FOUND);
  // RegDeleteKey takes only a key without subkeys, so the tree has to be removed from the bottom
  // up or with RegDeleteTree.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, L"Software\\Vantro\\Sub"), ERROR_ACCESS_DENIED) << "has a subkey";
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, L"Software\\Vantro\\Sub\\Deeper"), ERROR_SUCCESS);
  // A handle to a deleted key reports it.
  EXPECT_EQ(RegSetDword(key.get(), L"v", 1), ERROR_KEY_DELETED);
  // The handle still refers to the deleted key. Create on the same object gives it the newly made
  // one, and writing works again.
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"Software\\Vantro\\Sub\\Deeper"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetDword(key.get(), L"v", 1), ERROR_SUCCESS);
  CRegKey vantro;
  ASSERT_EQ(vantro.Open(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_SUCCESS);
  // In spite of its name this value does not survive: the tree delete on this handle clears the
  // key's own values along with its subkeys, and the query below expects it missing.
  ASSERT_EQ(RegSetDword(vantro.get(), L"kept", 1), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTree(vantro.get(), L""), ERROR_SUCCESS) << "empty: everything below, not the key";
  std::vector<std::wstring> keys;
  EXPECT_EQ(RegEnumKeys(vantro.get(), &keys), ERROR_SUCCESS);
  EXPECT_TRUE(keys.empty());
  std::uint32_t d;
  EXPECT_EQ(RegQueryDword(vantro.get(), L"kept", &d), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_SUCCESS);
  // The first delete took the named key itself, so a repeat is an error and not a quiet success.
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_FILE_NOT_FOUND);
  CRegKey gone;
  EXPECT_EQ(gone.Open(HKEY_CURRENT_USER, L"Software\\Vantro"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, ReadOnlyHandlesCannotWrite) {
  CRegKey created;
  ASSERT_EQ(created.Create(HKEY_CURRENT_USER, L"k"), ERROR_SUCCESS);
  CRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"k", KEY_READ), ERROR_SUCCESS);
  EXPECT_EQ(RegSetDword(key.get(), L"v", 1), ERROR_ACCESS_DENIED);
  // There is no value v, yet the answer is access denied and not file not found: the rights of the
  // handle are checked before the value is looked for.
  EXPECT_EQ(RegDeleteValue(key.get(), L"v"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
  // Closing a predefined root is accepted, while a null handle is refused.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ClassesRootMergesUserOverMachine) {
  CRegKey machine, user;
  ASSERT_EQ(machine.Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{A}"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(machine.get(), L"", L"machine"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(machine.get(), L"onlyMachine", L"m"), ERROR_SUCCESS);
  ASSERT_EQ(user.Create(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{A}"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(user.get(), L"", L"user"), ERROR_SUCCESS);
  CRegKey b;
  // This key exists in the user's tree alone, so listing CLSID through the classes root has to
  // join both trees.
  ASSERT_EQ(b.Create(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{B}"), ERROR_SUCCESS);

  CRegKey merged;
  ASSERT_EQ(merged.Open(HKEY_CLASSES_ROOT, L"clsid\\{a}"), ERROR_SUCCESS);
  std::wstring s;
  EXPECT_EQ(RegQueryString(merged.get(), L"", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, L"user");
  EXPECT_EQ(RegQueryString(merged.get(), L"onlyMachine", &s), ERROR_SUCCESS);
  EXPECT_EQ(s, L"m");
  std::vector<RegValue> values;
  ASSERT_EQ(RegEnumValues(merged.get(), &values), ERROR_SUCCESS);
  // The default value exists in both trees but is counted once, with the user's text; onlyMachine
  // is the second.
  EXPECT_EQ(values.size(), 2u);

  CRegKey clsid;
  ASSERT_EQ(clsid.Open(HKEY_CLASSES_ROOT, L"CLSID"), ERROR_SUCCESS);
  std::vector<std::wstring> keys;
  ASSERT_EQ(RegEnumKeys(clsid.get(), &keys), ERROR_SUCCESS);
  // {A} is below both hives and is listed once.
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"{A}", L"{B}"}));

  // Writes go to the user's key where it exists, else to the machine's.
  ASSERT_EQ(RegSetString(merged.get(), L"w", L"1"), ERROR_SUCCESS);
  // Success of the query is what counts here: it finds w through the user's own handle, so the
  // write went to that tree.
  EXPECT_EQ(RegQueryString(user.get(), L"w", &s), ERROR_SUCCESS);
  CRegKey machineOnly;
  ASSERT_EQ(machineOnly.Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{M}"), ERROR_SUCCESS);
  CRegKey mergedM;
  ASSERT_EQ(mergedM.Open(HKEY_CLASSES_ROOT, L"CLSID\\{M}"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetString(mergedM.get(), L"w", L"2"), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryString(machineOnly.get(), L"w", &s), ERROR_SUCCESS);
}

// A new key below the classes root goes into the user's tree when the key it is made below
// (the deepest of its ancestors that exists, the handle's own key included) is the user's.
TEST_F(RegistryTest, NewClassesKeysGoBelowTheirDeepestExistingAncestor) {
  // In the fifth row the user has CLSID, but CLSID\{X} is the machine's and lies deeper, so Sub
  // goes to the machine. In the sixth both trees have {X}, and the user's wins. In the eighth the
  // new key sits right below the root, so the shared key Other has no say.
  struct Case {
    std::vector<std::wstring> user, machine;  // keys below each Software\Classes
    const wchar_t* opened;                    // the handle the key is made below ("" the root)
    const wchar_t* created;
    bool inUser;
  } cases[] = {
      {{L"CLSID\\{A}"}, {}, L"CLSID\\{A}", L"Programmable", true},  // only the handle's own key is the user's
      {{L"CLSID\\{A}"}, {L"CLSID"}, L"CLSID\\{A}", L"InprocServer32", true},
      {{L"CLSID"}, {L"CLSID"}, L"", L"CLSID\\{N}", true},
      {{}, {L"CLSID"}, L"", L"CLSID\\{N}", false},
      {{L"CLSID"}, {L"CLSID\\{X}"}, L"", L"CLSID\\{X}\\Sub", false},
      {{L"CLSID\\{X}"}, {L"CLSID\\{X}"}, L"CLSID", L"{X}\\Sub\\Deeper", true},
      {{L"AppID"}, {}, L"", L"AppID\\{Y}", true},
      {{L"Other"}, {L"Other"}, L"", L"New", false},  // right below the root: the machine's
      {{}, {}, L"", L"Fresh\\Key", false},
  };
  for (const auto& c : cases) {
    // The results are ignored on purpose: in the first round there is nothing to delete, and only
    // the clean start matters.
    RegDeleteTree(HKEY_CURRENT_USER, L"Software");
    RegDeleteTree(HKEY_LOCAL_MACHINE, L"Software");
    CRegKey k;
    ASSERT_EQ(k.Create(HKEY_CURRENT_USER, L"Software\\Classes"), ERROR_SUCCESS);
    ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, L"Software\\Classes"), ERROR_SUCCESS);
    for (const auto& key : c.user) ASSERT_EQ(k.Create(HKEY_CURRENT_USER, L"Software\\Classes\\" + key), ERROR_SUCCESS);
    for (const auto& key : c.machine) ASSERT_EQ(k.Create(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + key), ERROR_SUCCESS);
    // The separator is added only when a handle path is given: CLSID\{A} and Programmable become
    // CLSID\{A}\Programmable, while for the root the created path stands alone.
    const std::wstring full = std::wstring(c.opened) + (*c.opened ? L"\\" : L"") + c.created;
    const std::string what = WideToUtf8(full);
    CRegKey handle, made;
    ASSERT_EQ(handle.Open(HKEY_CLASSES_ROOT, c.opened), ERROR_SUCCESS) << what;
    ASSERT_EQ(made.Create(handle.get(), c.created), ERROR_SUCCESS) << what;
    ASSERT_EQ(RegSetString(made.get(), L"", L"v"), ERROR_SUCCESS) << what;
    // This check and the next belong together: the key must be in the expected tree and absent
    // from the other, so a key made in both would fail.
    EXPECT_EQ(Exists(HKEY_CURRENT_USER, L"Software\\Classes\\" + full), c.inUser) << what;
    EXPECT_EQ(Exists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\" + full), !c.inUser) << what;
    EXPECT_EQ(RegistryValue(HKEY_CLASSES_ROOT, full), L"v") << what;
  }
}

// Deleting through the classes root removes the key where writes go: the user's when it is
// there, and only then the machine's.
TEST_F(RegistryTest, ClassesDeletesTakeOneTreeAtATime) {
  CRegKey k;
  // The same key goes into both hives with different default values, so a read through the classes
  // root tells which tree answered.
  for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    ASSERT_EQ(k.Create(hive, L"Software\\Classes\\CLSID\\{A}\\Sub"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(k.get(), L"", hive == HKEY_CURRENT_USER ? L"user" : L"machine"), ERROR_SUCCESS);
    ASSERT_EQ(RegSetString(k.get(), L"n", L"x"), ERROR_SUCCESS);
  }
  struct Step {
    const char* what;
    std::function<LSTATUS()> remove;
    // Null means that the key must be gone from the merged view.
    const wchar_t* seenAfter;  // the default value of CLSID\{A}\Sub through HKCR afterwards
  };
  CRegKey sub;
  ASSERT_EQ(sub.Open(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\Sub"), ERROR_SUCCESS);
  // The steps build on each other, so their order matters. The first takes n from the user's key,
  // whose default still shows. The second removes the user's {A}, and the machine's default comes
  // to light. The third removes the machine's Sub, and nothing is left to see.
  const Step steps[] = {
      {"value", [&] { return RegDeleteValue(sub.get(), L"n"); }, L"user"},
      {"tree", [] { return RegDeleteTree(HKEY_CLASSES_ROOT, L"CLSID\\{A}"); }, L"machine"},
      {"key", [] { return RegDeleteKey(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\Sub"); }, nullptr},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(step.remove(), ERROR_SUCCESS) << step.what;
    if (step.seenAfter)
      EXPECT_EQ(RegistryValue(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\Sub"), step.seenAfter) << step.what;
    else
      EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, L"CLSID\\{A}\\Sub")) << step.what;
  }
  // The last step deleted only Sub, so the machine's {A} must still be there.
  EXPECT_TRUE(Exists(HKEY_LOCAL_MACHINE, L"Software\\Classes\\CLSID\\{A}")) << "the tree delete took the user's alone";
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, L"Software\\Classes\\CLSID\\{A}"));
}

TEST_F(RegistryTest, DamagedValueFilesReadAsErrorsAndAreReplacedByTheNextWrite) {
  CRegKey key;
  ASSERT_EQ(key.Create(HKEY_CURRENT_USER, L"k"), ERROR_SUCCESS);
  ASSERT_EQ(RegSetDword(key.get(), L"v", 1), ERROR_SUCCESS);
  ASSERT_EQ(RegSetDword(key.get(), L"w", 2), ERROR_SUCCESS);
  // The test relies on the value v being stored in a file called vV. Counting the hits makes a
  // changed file naming fail here, where otherwise nothing would be damaged.
  int damaged = 0;
  for (const auto& e : std::filesystem::recursive_directory_iterator(m_env.dir() / "registry"))
    if (e.is_regular_file() && e.path().filename().string()[0] == 'v') {
      if (e.path().filename() == "vV") {
        std::ofstream(e.path(), std::ios::trunc) << "garbage";
        ++damaged;
      }
    }
  ASSERT_EQ(damaged, 1);
  std::uint32_t d = 0;
  // Only failure is required, not a particular error code.
  EXPECT_NE(RegQueryDword(key.get(), L"v", &d), ERROR_SUCCESS);
  std::vector<RegValue> values;
  ASSERT_EQ(RegEnumValues(key.get(), &values), ERROR_SUCCESS);
  ASSERT_EQ(values.size(), 1u) << "the damaged value is left out";
  ASSERT_EQ(RegSetDword(key.get(), L"v", 3), ERROR_SUCCESS);
  ASSERT_EQ(RegQueryDword(key.get(), L"v", &d), ERROR_SUCCESS);
  EXPECT_EQ(d, 3u);
}

// Several processes, each with several threads, write and read the same values at once.
// Every value read must be one that some writer wrote whole.
std::vector<std::uint8_t> Payload(std::uint32_t writer, std::uint32_t round) {
  // Sizes run from 8 to 3007 bytes and change with writer and round: writer 1 in round 0 gives 8 +
  // 7919 % 3000 = 1927. Different lengths let a mix of two writes show in the size as well as in
  // the content.
  const std::size_t size = 8 + (writer * 7919u + round * 104729u) % 3000u;
  std::vector<std::uint8_t> data(size);
  // Writer and round lead the data, so IsWhole can rebuild the payload without knowing who wrote
  // last.
  std::memcpy(data.data(), &writer, 4);
  std::memcpy(data.data() + 4, &round, 4);
  for (std::size_t i = 8; i < size; ++i) data[i] = static_cast<std::uint8_t>((writer * 31 + round * 17 + i) & 0xFF);
  return data;
}

bool IsWhole(const RegValue& v) {
  // The length check must come first, because the two copies below read eight bytes.
  if (v.type != REG_BINARY || v.data.size() < 8) return false;
  std::uint32_t writer, round;
  std::memcpy(&writer, v.data.data(), 4);
  std::memcpy(&round, v.data.data() + 4, 4);
  // A header that was itself mixed up still gives a payload of at most 3007 bytes, which then has
  // to match the data in every byte.
  return v.data == Payload(writer, round);
}

// Returns the number of faults seen by one worker.
int Worker(std::uint32_t id, int rounds) {
  int faults = 0;
  for (int r = 0; r < rounds; ++r) {
    CRegKey key;
    if (key.Create(HKEY_CURRENT_USER, L"Software\\Vantro\\Stress") != ERROR_SUCCESS) {
      ++faults;
      continue;
    }
    const auto data = Payload(id, static_cast<std::uint32_t>(r));
    if (RegSetValueEx(key.get(), L"shared", REG_BINARY, data.data(), static_cast<std::uint32_t>(data.size())) !=
        ERROR_SUCCESS)
      ++faults;
    // The result is not checked here; a write that failed shows below, when the counter does not
    // read back as r.
    RegSetDword(key.get(), L"counter" + std::to_wstring(id), static_cast<std::uint32_t>(r));
    RegValue v;
    // Another worker may have replaced the value since the write above, so any whole payload is
    // accepted, not just this worker's own.
    if (RegGetValue(key.get(), L"SHARED", &v) != ERROR_SUCCESS || !IsWhole(v)) ++faults;
    std::uint32_t mine = 0;
    // Only this worker writes this counter, so it must hold exactly the round just written.
    if (RegQueryDword(key.get(), L"counter" + std::to_wstring(id), &mine) != ERROR_SUCCESS ||
        mine != static_cast<std::uint32_t>(r))
      ++faults;
    // Keys come and go beside the values, without disturbing them.
    CRegKey scratch;
    // All workers share the scratch key and delete it under each other, so failures here are
    // expected and not counted.
    if (scratch.Create(key.get(), L"scratch") == ERROR_SUCCESS) RegSetDword(scratch.get(), L"x", 1);
    RegDeleteTree(key.get(), L"scratch");
  }
  return faults;
}

TEST_F(RegistryTest, ProcessesAndThreadsNeverSeeTornValues) {
  // Twelve workers in all, numbered p * kThreads + t: thread 1 of process 2 is worker 7. Distinct
  // numbers keep each counter to one writer.
  constexpr int kProcesses = 4, kThreads = 3, kRounds = 150;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    // Threads start only after the fork, since fork copies just the calling thread. The child
    // reports through its exit status, because a failed expectation in it would not reach the
    // parent's results, and it leaves by _exit so that no destructors or exit handlers of the
    // parent run in it.
    if (pid == 0) {
      std::atomic<int> faults{0};
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { faults += Worker(static_cast<std::uint32_t>(p * kThreads + t), kRounds); });
      for (auto& th : threads) th.join();
      ::_exit(faults == 0 ? 0 : 1);
    }
    children.push_back(pid);
  }
  // This process reads alongside.
  int faults = 0;
  for (int i = 0; i < 2000; ++i) {
    CRegKey key;
    // Early rounds may come before a worker has made the key; those reads are skipped.
    if (key.Open(HKEY_CURRENT_USER, L"Software\\Vantro\\Stress", KEY_READ) != ERROR_SUCCESS) continue;
    RegValue v;
    // A missing value is no fault here, only one that was read and is not whole.
    if (RegGetValue(key.get(), L"shared", &v) == ERROR_SUCCESS && !IsWhole(v)) ++faults;
  }
  for (pid_t pid : children) {
    int status = 0;
    // The checks that follow need every writer to have ended, so all children are waited for
    // first.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a worker process saw a fault";
  }
  EXPECT_EQ(faults, 0);
  CRegKey key;
  ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\Vantro\\Stress"), ERROR_SUCCESS);
  for (int w = 0; w < kProcesses * kThreads; ++w) {
    std::uint32_t last = 0;
    ASSERT_EQ(RegQueryDword(key.get(), L"counter" + std::to_wstring(w), &last), ERROR_SUCCESS);
    // The rounds count from 0, so the last number written is 149.
    EXPECT_EQ(last, static_cast<std::uint32_t>(kRounds - 1)) << "no write was lost";
  }
  RegValue v;
  ASSERT_EQ(RegGetValue(key.get(), L"shared", &v), ERROR_SUCCESS);
  EXPECT_TRUE(IsWhole(v));
  // No temporary file is left behind in the keys (deleted trees may still be in the trash).
  for (auto it = std::filesystem::recursive_directory_iterator(m_env.dir() / "registry");
       it != std::filesystem::recursive_directory_iterator(); ++it) {
    const auto& e = *it;
    if (e.path().filename() == ".trash") {
      // This call belongs to the iterator, which is why the loop is not a range-based one; it
      // keeps the walk out of the trash folder.
      it.disable_recursion_pending();
      continue;
    }
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(e.path().filename().string().rfind(".tmp-", 0), std::string::npos) << e.path();
  }
}

}  // namespace
