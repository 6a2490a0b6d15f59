#pragma once
// The registry: hierarchical keys holding typed values, under the three roots
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE and HKEY_CLASSES_ROOT (the merged view of
// Software\Classes of the other two: reads prefer the user's key; writes and deletes change
// the user's key when it exists there, else the machine's; a new key goes below the deepest
// of its ancestors that exists, into the user's tree when that one is the user's).
//
// Keys and values live in files, in two trees:
//   the user's (HKEY_CURRENT_USER): $XDG_CONFIG_HOME/vantro/registry, else
//     ~/.config/vantro/registry; private to the user;
//   the machine's (HKEY_LOCAL_MACHINE): /var/lib/vantro/registry, readable by every user and
//     written by root; anyone else's writes fail with ERROR_ACCESS_DENIED.
// $VANTRO_REGISTRY puts both trees under one folder (tests, the demo, a developer's own
// world); $VANTRO_USER_REGISTRY and $VANTRO_MACHINE_REGISTRY move one tree each. The folders
// are looked up when a key is opened, so a process that changes them sees the new ones at the
// next open.
//
// Names are case-insensitive and stored with the case they were created with. Key paths use
// "\" between names ("Software\Vantro"); every other character of a name, "/" and ".."
// included, is part of the name and never reaches outside the tree.
//
// Every value operation is one atomic step, safe across threads and processes: a reader sees
// a value whole as some writer wrote it, or not at all. Creating a key makes every missing
// key on the way, or, when it fails, none of them.
//
// String values (REG_SZ, REG_EXPAND_SZ) are stored as the bytes of their wchar_t characters,
// normally with a terminating null; RegSetString/RegQueryString do that for the caller.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error/LastError.h"

namespace platform {

struct RegKeyObject;
using HKEY = RegKeyObject*;
using LSTATUS = std::int32_t;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(std::uintptr_t{0x80000000});
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(std::uintptr_t{0x80000001});
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(std::uintptr_t{0x80000002});

// Value types.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;

// Access rights of a key handle. Reading values needs KEY_QUERY_VALUE, writing and deleting
// values KEY_SET_VALUE; the other rights are accepted and not checked.
inline constexpr std::uint32_t KEY_QUERY_VALUE = 0x0001;
inline constexpr std::uint32_t KEY_SET_VALUE = 0x0002;
inline constexpr std::uint32_t KEY_CREATE_SUB_KEY = 0x0004;
inline constexpr std::uint32_t KEY_ENUMERATE_SUB_KEYS = 0x0008;
inline constexpr std::uint32_t KEY_READ = 0x20019;
inline constexpr std::uint32_t KEY_WRITE = 0x20006;
inline constexpr std::uint32_t KEY_ALL_ACCESS = 0xF003F;

// Longest names accepted (characters); longer ones fail with ERROR_INVALID_PARAMETER.
inline constexpr std::size_t kMaxKeyNameLength = 255;
inline constexpr std::size_t kMaxValueNameLength = 16383;

// Opens an existing key below `key` (an empty `subKey` opens `key` itself again).
// ERROR_FILE_NOT_FOUND when it does not exist.
LSTATUS RegOpenKeyEx(HKEY key, std::wstring_view subKey, std::uint32_t access, HKEY* result);

// Opens the key, creating it and every missing key on the way. `created` (optional) tells
// whether the key itself was new.
LSTATUS RegCreateKeyEx(HKEY key, std::wstring_view subKey, std::uint32_t access, HKEY* result,
                       bool* created = nullptr);

// Closes a handle from RegOpenKeyEx/RegCreateKeyEx; the predefined roots are not closed.
LSTATUS RegCloseKey(HKEY key);

// Reads a value. With `data` null, stores the size in *cbData. With a buffer too small for the
// data, fails with ERROR_MORE_DATA and stores the needed size in *cbData. `type` and `cbData`
// may be null when not wanted (a null `cbData` needs a null `data`). The empty name is the
// key's default value.
LSTATUS RegQueryValueEx(HKEY key, std::wstring_view valueName, std::uint32_t* type, void* data,
                        std::uint32_t* cbData);

// Writes a value of any type, replacing the old one whole.
LSTATUS RegSetValueEx(HKEY key, std::wstring_view valueName, std::uint32_t type, const void* data,
                      std::uint32_t cbData);

LSTATUS RegDeleteValue(HKEY key, std::wstring_view valueName);

// Deletes a key that has no subkeys (ERROR_ACCESS_DENIED if it has some).
LSTATUS RegDeleteKey(HKEY key, std::wstring_view subKey);

// Deletes a key with all its subkeys and values. An empty `subKey` deletes everything below
// `key` but keeps `key` itself.
LSTATUS RegDeleteTree(HKEY key, std::wstring_view subKey);

// Names of the direct subkeys, sorted case-insensitively.
LSTATUS RegEnumKeys(HKEY key, std::vector<std::wstring>* names);

struct RegValue {
  std::wstring name;
  std::uint32_t type = REG_NONE;
  std::vector<std::uint8_t> data;
};

// All values of the key, sorted case-insensitively by name.
LSTATUS RegEnumValues(HKEY key, std::vector<RegValue>* values);

// Convenience forms.
LSTATUS RegGetValue(HKEY key, std::wstring_view valueName, RegValue* value);
LSTATUS RegSetDword(HKEY key, std::wstring_view valueName, std::uint32_t value);
LSTATUS RegSetString(HKEY key, std::wstring_view valueName, std::wstring_view value,
                     std::uint32_t type = REG_SZ);
LSTATUS RegSetBinary(HKEY key, std::wstring_view valueName, const std::vector<std::uint8_t>& value);
// ERROR_FILE_NOT_FOUND when missing, ERROR_INVALID_PARAMETER when of another type.
LSTATUS RegQueryDword(HKEY key, std::wstring_view valueName, std::uint32_t* value);
// Accepts REG_SZ and REG_EXPAND_SZ (unexpanded); trailing nulls are dropped.
LSTATUS RegQueryString(HKEY key, std::wstring_view valueName, std::wstring* value);

// Decodes string data as stored (wchar_t units, up to the first null).
std::wstring RegDataToString(const std::vector<std::uint8_t>& data);
// Encodes a string as stored, with its terminating null.
std::vector<std::uint8_t> RegStringToData(std::wstring_view text);

// Parses "HKCU", "HKEY_CURRENT_USER", "HKLM", "HKEY_LOCAL_MACHINE", "HKCR",
// "HKEY_CLASSES_ROOT" (any case); null for anything else.
HKEY RegRootFromName(std::wstring_view name);
// "HKEY_CURRENT_USER" and so on; empty for a key that is not a root.
std::wstring RegRootName(HKEY root);

// REG_DWORD data written as text: decimal digits, or "0x" (or "0X") and hexadecimal digits,
// nothing else (no sign, no blanks), at most 4294967295. False for anything else.
bool RegParseDword(std::wstring_view text, std::uint32_t* value);

// The folders of the two trees in use now (the hive folders "HKCU" and "HKLM" are inside).
inline constexpr const char* kMachineRegistryFolder = "/var/lib/vantro/registry";
std::filesystem::path RegistryUserFolder();
std::filesystem::path RegistryMachineFolder();

// Makes HKEY_CURRENT_USER (and the user's half of HKEY_CLASSES_ROOT) the tree of the user
// with the id `uid`: ~/.config/vantro/registry in that user's home (from the password
// database), unless $VANTRO_REGISTRY names one folder for both trees. For a program that
// runs elevated on behalf of the user who started it (pkexec's PKEXEC_UID). It holds for the
// whole process, the modules it loads and the programs it starts (it sets
// $VANTRO_USER_REGISTRY). Keys and values that a root process makes there belong to that user.
// False when the user is not known.
bool RegUseCurrentUserOf(std::uint32_t uid);

// RAII holder of a key handle.
class CRegKey {
 public:
  CRegKey() = default;
  explicit CRegKey(HKEY key) : m_key(key) {}
  ~CRegKey() { Close(); }
  CRegKey(CRegKey&& other) noexcept : m_key(other.Detach()) {}
  CRegKey& operator=(CRegKey&& other) noexcept {
    if (this != &other) {
      Close();
      m_key = other.Detach();
    }
    return *this;
  }
  CRegKey(const CRegKey&) = delete;
  CRegKey& operator=(const CRegKey&) = delete;

  LSTATUS Open(HKEY parent, std::wstring_view subKey, std::uint32_t access = KEY_READ | KEY_WRITE) {
    Close();
    return RegOpenKeyEx(parent, subKey, access, &m_key);
  }
  LSTATUS Create(HKEY parent, std::wstring_view subKey, std::uint32_t access = KEY_READ | KEY_WRITE,
                 bool* created = nullptr) {
    Close();
    return RegCreateKeyEx(parent, subKey, access, &m_key, created);
  }
  void Close() {
    if (m_key) RegCloseKey(m_key);
    m_key = nullptr;
  }
  HKEY Detach() {
    HKEY k = m_key;
    m_key = nullptr;
    return k;
  }
  HKEY get() const { return m_key; }
  explicit operator bool() const { return m_key != nullptr; }

 private:
  HKEY m_key = nullptr;
};

}  // namespace platform
