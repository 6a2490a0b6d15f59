/*
 * Keeps each setting as one registry value, read through ReadDword or ReadString and written
 * through WriteValue; the public accessors add the value's name and the default. Every access
 * obtains the root again from GetSettingsRoot and releases it through CSettingsRoot, so no value
 * or handle is held between calls. Reading leaves a missing key missing, while the first write
 * creates it.
 */
#include "addon/core/Settings.h"

#include <cstring>

#include "addon/core/VistaSupport.h"

namespace vantro {

const wchar_t* const kSettingsKey = L"Software\\Vantro";

namespace {

constexpr std::uint32_t kStringChars = 256;

// The settings root for one access, closed at the end of it when it is not a predefined key.
class CSettingsRoot {
 public:
  CSettingsRoot() : m_root(GetSettingsRoot()) {}
  ~CSettingsRoot() {
    if (m_root && m_root != HKEY_CURRENT_USER) platform::RegCloseKey(m_root);
  }
  // A copy would close the same root handle a second time.
  CSettingsRoot(const CSettingsRoot&) = delete;
  CSettingsRoot& operator=(const CSettingsRoot&) = delete;
  platform::HKEY get() const { return m_root; }

 private:
  platform::HKEY m_root;
};

bool ReadDword(const wchar_t* name, std::uint32_t* value) {
  CSettingsRoot root;
  platform::CRegKey key;
  if (key.Open(root.get(), kSettingsKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
    return false;
  std::uint32_t type = 0;
  std::uint32_t data = 0;
  std::uint32_t size = sizeof data;
  if (platform::RegQueryValueEx(key.get(), name, &type, &data, &size) != ERROR_SUCCESS) return false;
  // The caller's variable is assigned only after both tests pass, so a value of another type or
  // length leaves it untouched.
  if (type != REG_DWORD || size != sizeof data) return false;
  *value = data;
  return true;
}

std::wstring ReadString(const wchar_t* name) {
  CSettingsRoot root;
  platform::CRegKey key;
  if (key.Open(root.get(), kSettingsKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
    return {};
  wchar_t buffer[kStringChars] = {};
  std::uint32_t type = 0;
  std::uint32_t size = sizeof buffer;
  // A value larger than the buffer makes the query fail, so it comes back empty and not cut short.
  if (platform::RegQueryValueEx(key.get(), name, &type, buffer, &size) != ERROR_SUCCESS) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {};
  // Whole characters ending in their terminating null; a REG_EXPAND_SZ stays unexpanded.
  if (size == 0 || size % sizeof(wchar_t) != 0) return {};
  const std::size_t chars = size / sizeof(wchar_t);
  if (buffer[chars - 1] != L'\0') return {};
  // Stops at the first null: "abc" stored with its null has chars = 4 and gives three characters,
  // and text after an embedded null is dropped.
  return std::wstring(buffer, wcsnlen(buffer, chars));
}

template <class Write>
void WriteValue(Write write) {
  CSettingsRoot root;
  platform::CRegKey key;
  // Creation is tried only when opening fails; if both fail, the callback is not run.
  if (key.Open(root.get(), kSettingsKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS &&
      key.Create(root.get(), kSettingsKey, KEY_READ | KEY_WRITE) != ERROR_SUCCESS)
    return;
  write(key.get());
}

void WriteDword(const wchar_t* name, std::uint32_t value) {
  WriteValue([&](platform::HKEY key) { platform::RegSetDword(key, name, value); });
}

bool ReadFlag(const wchar_t* name) {
  std::uint32_t v = 0;
  // A failed read counts as true, so GetFirstStart holds on a fresh profile until
  // SetFirstStart(false) stores 0.
  if (!ReadDword(name, &v)) return true;
  return v == 1;
}

}  // namespace

platform::HKEY GetSettingsRoot() {
  VistaSupport vista;
  return vista.GetWritableHKCU();
}

std::uint32_t GetLastUpdate() {
  std::uint32_t v = 0;
  return ReadDword(L"lastupdate", &v) ? v : 0;
}
void SetLastUpdate(std::uint32_t time) { WriteDword(L"lastupdate", time); }

std::uint32_t GetLastDownload() {
  std::uint32_t v = 0;
  return ReadDword(L"lastdownload", &v) ? v : 0;
}
void SetLastDownload(std::uint32_t time) { WriteDword(L"lastdownload", time); }

void SetStatusDisabled(bool disabled) { WriteDword(L"statusdisabled", disabled ? 1 : 0); }

bool GetFirstStart() { return ReadFlag(L"firststart"); }
void SetFirstStart(bool value) { WriteDword(L"firststart", value ? 1 : 0); }

bool GetShowDemo() { return ReadFlag(L"showdemo"); }
void SetShowDemo(bool value) { WriteDword(L"showdemo", value ? 1 : 0); }

std::int32_t GetToastMethod() {
  std::uint32_t v = 0;
  // The cast keeps the bits, so a stored 0xFFFFFFFF is returned as -1.
  return ReadDword(L"toastmethod", &v) ? static_cast<std::int32_t>(v) : 3;
}

std::wstring GetPartnerId() { return ReadString(L"partnerId"); }
void SetPartnerId(std::wstring_view partnerId) {
  WriteValue([&](platform::HKEY key) { platform::RegSetString(key, L"partnerId", partnerId, REG_SZ); });
}

std::wstring GetCHash() { return ReadString(L"chash"); }

}  // namespace vantro
