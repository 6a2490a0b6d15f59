/*
 * Typed reads and writes are reduced here to RegSetValueEx and RegGetValue, with the conversions
 * between bytes, text and numbers around them. Nothing is kept between calls: a setter encodes its
 * argument and passes on the status it gets, while a getter fetches the whole value, checks its
 * stored type and only then fills the caller's output. A failed read therefore leaves that output
 * as it was.
 */
#include "platform/registry/Registry.h"

#include <cstring>

// The convenience forms and the helpers that need nothing but the registry functions, the
// same on every platform.

namespace platform {

LSTATUS RegSetDword(HKEY key, std::wstring_view valueName, std::uint32_t value) {
  return RegSetValueEx(key, valueName, REG_DWORD, &value, sizeof value);
}

LSTATUS RegSetString(HKEY key, std::wstring_view valueName, std::wstring_view value, std::uint32_t type) {
  // The size passed on is in bytes and counts the null: "ab" with a 2-byte wchar_t is stored as 6
  // bytes.
  const auto data = RegStringToData(value);
  return RegSetValueEx(key, valueName, type, data.data(), static_cast<std::uint32_t>(data.size()));
}

LSTATUS RegSetBinary(HKEY key, std::wstring_view valueName, const std::vector<std::uint8_t>& value) {
  return RegSetValueEx(key, valueName, REG_BINARY, value.data(), static_cast<std::uint32_t>(value.size()));
}

LSTATUS RegQueryDword(HKEY key, std::wstring_view valueName, std::uint32_t* value) {
  RegValue v;
  LSTATUS st = RegGetValue(key, valueName, &v);
  if (st != ERROR_SUCCESS) return st;
  // The length is checked along with the type because the copy below reads exactly four bytes. A
  // null `value` still gets the checks, so it can serve as a test for a usable number.
  if (v.type != REG_DWORD || v.data.size() != 4) return ERROR_INVALID_PARAMETER;
  if (value) std::memcpy(value, v.data.data(), 4);
  return ERROR_SUCCESS;
}

LSTATUS RegQueryString(HKEY key, std::wstring_view valueName, std::wstring* value) {
  RegValue v;
  LSTATUS st = RegGetValue(key, valueName, &v);
  if (st != ERROR_SUCCESS) return st;
  if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) return ERROR_INVALID_PARAMETER;
  if (value) *value = RegDataToString(v.data);
  return ERROR_SUCCESS;
}

bool RegParseDword(std::wstring_view text, std::uint32_t* value) {
  // A bare "0x" is too short to count as hexadecimal, so it is read as decimal and fails at the
  // "x".
  const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
  const std::wstring_view digits = hex ? text.substr(2) : text;
  if (digits.empty()) return false;
  std::uint64_t n = 0;
  for (wchar_t c : digits) {
    int d = -1;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (hex && c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (hex && c >= L'A' && c <= L'F') d = c - L'A' + 10;
    if (d < 0) return false;
    n = n * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
    // Testing after every digit keeps n within 32 bits before the next step, so the 64-bit product
    // cannot wrap. "4294967296" fails on its last digit, at 429496729 * 10 + 6.
    if (n > 0xFFFFFFFFull) return false;
  }
  if (value) *value = static_cast<std::uint32_t>(n);
  return true;
}

std::wstring RegDataToString(const std::vector<std::uint8_t>& data) {
  // The division drops a trailing partial character: 5 bytes with a 2-byte wchar_t give 2
  // characters.
  std::wstring s(data.size() / sizeof(wchar_t), L'\0');
  if (!s.empty()) std::memcpy(s.data(), data.data(), s.size() * sizeof(wchar_t));
  if (auto z = s.find(L'\0'); z != std::wstring::npos) s.resize(z);
  return s;
}

std::vector<std::uint8_t> RegStringToData(std::wstring_view text) {
  std::vector<std::uint8_t> data((text.size() + 1) * sizeof(wchar_t), 0);
  if (!text.empty()) std::memcpy(data.data(), text.data(), text.size() * sizeof(wchar_t));
  return data;
}

HKEY RegRootFromName(std::wstring_view name) {
  std::wstring n(name);
  for (wchar_t& c : n)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  if (n == L"HKCU" || n == L"HKEY_CURRENT_USER") return HKEY_CURRENT_USER;
  if (n == L"HKLM" || n == L"HKEY_LOCAL_MACHINE") return HKEY_LOCAL_MACHINE;
  if (n == L"HKCR" || n == L"HKEY_CLASSES_ROOT") return HKEY_CLASSES_ROOT;
  return nullptr;
}

std::wstring RegRootName(HKEY root) {
  if (root == HKEY_CURRENT_USER) return L"HKEY_CURRENT_USER";
  if (root == HKEY_LOCAL_MACHINE) return L"HKEY_LOCAL_MACHINE";
  if (root == HKEY_CLASSES_ROOT) return L"HKEY_CLASSES_ROOT";
  return {};
}

}  // namespace platform
