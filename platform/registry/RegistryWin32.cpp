/*
 * Each call is passed to the matching advapi32 function, after the counted names have been copied
 * into null-terminated strings and the pointer arguments checked. Status codes come back as the
 * system gave them. Where the system wants a buffer of the right size, the code asks for the size
 * first and then reads in a loop that enlarges the buffer, because another process may change the
 * key between the two steps. Enumerations collect everything, sort by the upper-case name and fill
 * the caller's list last.
 */
#include <algorithm>
#include <utility>

#include "platform/registry/Registry.h"

// The registry functions on the system's registry (Reg*W of advapi32).

namespace platform {
namespace {

// Key and value names as the system takes them: null-terminated.
std::wstring Terminated(std::wstring_view name) { return std::wstring(name); }

// The upper-case form names are compared by, as the registry compares them.
std::wstring Folded(const std::wstring& name) {
  std::wstring out = name;
  // The call converts in place and takes a length, so the copy needs no terminator of its own. The
  // result serves only as a sort key; callers are given the name as stored.
  if (!out.empty()) ::CharUpperBuffW(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

LSTATUS QueryInfo(HKEY key, DWORD* subKeys, DWORD* maxSubKeyLength, DWORD* values, DWORD* maxValueNameLength,
                  DWORD* maxValueLength) {
  return ::RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, subKeys, maxSubKeyLength, nullptr, values,
                            maxValueNameLength, maxValueLength, nullptr, nullptr);
}

}  // namespace

LSTATUS RegOpenKeyEx(HKEY key, std::wstring_view subKey, std::uint32_t access, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // The temporary string lives until the end of the full expression, so the pointer from c_str()
  // stays valid for the whole call.
  return ::RegOpenKeyExW(key, Terminated(subKey).c_str(), 0, access, result);
}

LSTATUS RegCreateKeyEx(HKEY key, std::wstring_view subKey, std::uint32_t access, HKEY* result, bool* created) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  // Cleared before the call, so a failure also leaves it false.
  if (created) *created = false;
  DWORD disposition = 0;
  const LSTATUS st = ::RegCreateKeyExW(key, Terminated(subKey).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access,
                                       nullptr, result, &disposition);
  if (st == ERROR_SUCCESS && created) *created = disposition == REG_CREATED_NEW_KEY;
  return st;
}

LSTATUS RegQueryValueEx(HKEY key, std::wstring_view valueName, std::uint32_t* type, void* data,
                        std::uint32_t* cbData) {
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  DWORD t = REG_NONE;
  // `size` goes in as the capacity of the buffer and comes out as the size of the data, both in
  // bytes.
  DWORD size = cbData ? *cbData : 0;
  const LSTATUS st = ::RegQueryValueExW(key, Terminated(valueName).c_str(), nullptr, &t,
                                        static_cast<BYTE*>(data), cbData ? &size : nullptr);
  // ERROR_MORE_DATA goes on to the stores below, because the caller needs the size to retry with a
  // larger buffer. Other failures leave `type` and `cbData` untouched.
  if (st != ERROR_SUCCESS && st != ERROR_MORE_DATA) return st;
  if (type) *type = t;
  if (cbData) *cbData = size;
  return st;
}

LSTATUS RegSetValueEx(HKEY key, std::wstring_view valueName, std::uint32_t type, const void* data,
                      std::uint32_t cbData) {
  if (cbData && !data) return ERROR_INVALID_PARAMETER;
  return ::RegSetValueExW(key, Terminated(valueName).c_str(), 0, type, static_cast<const BYTE*>(data), cbData);
}

LSTATUS RegDeleteValue(HKEY key, std::wstring_view valueName) {
  return ::RegDeleteValueW(key, Terminated(valueName).c_str());
}

LSTATUS RegDeleteKey(HKEY key, std::wstring_view subKey) { return ::RegDeleteKeyW(key, Terminated(subKey).c_str()); }

LSTATUS RegDeleteTree(HKEY key, std::wstring_view subKey) {
  const std::wstring name = Terminated(subKey);
  // A null name makes the system empty `key` itself and keep it, which is what an empty `subKey`
  // asks for. The string is a named local because the pointer is chosen before it is used.
  return ::RegDeleteTreeW(key, name.empty() ? nullptr : name.c_str());
}

LSTATUS RegEnumKeys(HKEY key, std::vector<std::wstring>* names) {
  if (!names) return ERROR_INVALID_PARAMETER;
  names->clear();
  DWORD count = 0, longest = 0;
  if (LSTATUS st = QueryInfo(key, &count, &longest, nullptr, nullptr, nullptr); st != ERROR_SUCCESS) return st;
  std::vector<std::pair<std::wstring, std::wstring>> found;  // folded, shown
  // The reported longest length leaves out the terminating null, hence the extra character.
  std::wstring buffer(longest + 1, L'\0');
  for (DWORD i = 0;; ++i) {
    // Set anew on each pass, since the call replaces the capacity with the length of the name it
    // returned, without the null.
    DWORD length = static_cast<DWORD>(buffer.size());
    LSTATUS st = ::RegEnumKeyExW(key, i, buffer.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (st == ERROR_NO_MORE_ITEMS) break;
    if (st == ERROR_MORE_DATA) {  // a longer name was added meanwhile
      buffer.resize(buffer.size() * 2 + 256);
      // Cancels the loop's increment so that the same index is read again. At index 0 the unsigned
      // value wraps and the increment brings it back to 0.
      --i;
      continue;
    }
    if (st != ERROR_SUCCESS) return st;
    std::wstring shown(buffer.data(), length);
    // The move is only a cast until the pair is built, so Folded still reads the full name
    // whichever argument is evaluated first.
    found.emplace_back(Folded(shown), std::move(shown));
  }
  std::sort(found.begin(), found.end());
  // `names` is filled only after the whole enumeration succeeded; an error halfway leaves it empty
  // rather than partial.
  for (auto& f : found) names->push_back(std::move(f.second));
  return ERROR_SUCCESS;
}

LSTATUS RegEnumValues(HKEY key, std::vector<RegValue>* values) {
  if (!values) return ERROR_INVALID_PARAMETER;
  values->clear();
  DWORD count = 0, longestName = 0, longestData = 0;
  if (LSTATUS st = QueryInfo(key, nullptr, nullptr, &count, &longestName, &longestData); st != ERROR_SUCCESS)
    return st;
  std::vector<std::pair<std::wstring, RegValue>> found;
  std::wstring name(longestName + 1, L'\0');
  std::vector<std::uint8_t> data(longestData);
  for (DWORD i = 0;; ++i) {
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD type = REG_NONE;
    DWORD size = static_cast<DWORD>(data.size());
    LSTATUS st = ::RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type, data.data(), &size);
    if (st == ERROR_NO_MORE_ITEMS) break;
    if (st == ERROR_MORE_DATA) {  // a longer value was written meanwhile
      name.resize(name.size() * 2 + 256);
      // The error does not tell which buffer was short, so both grow. With 8 bytes held and 100
      // needed the data buffer becomes 100, not 16.
      data.resize(std::max<std::size_t>(data.size() * 2, size));
      --i;
      continue;
    }
    if (st != ERROR_SUCCESS) return st;
    RegValue v;
    v.name.assign(name.data(), nameLength);
    v.type = type;
    // The buffer is shared by all values and may be longer than this one, so only the first `size`
    // bytes belong to it.
    v.data.assign(data.begin(), data.begin() + size);
    std::wstring folded = Folded(v.name);
    found.emplace_back(std::move(folded), std::move(v));
  }
  // RegValue has no ordering of its own, so the comparison has to name the folded key.
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& f : found) values->push_back(std::move(f.second));
  return ERROR_SUCCESS;
}

LSTATUS RegGetValue(HKEY key, std::wstring_view valueName, RegValue* value) {
  const std::wstring name = Terminated(valueName);
  RegValue v;
  // This is the name as the caller spelled it, which may differ in case from the stored one.
  v.name = name;
  DWORD type = REG_NONE, size = 0;
  LSTATUS st = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size);
  // The value may grow between asking for its size and reading it.
  while (st == ERROR_SUCCESS || st == ERROR_MORE_DATA) {
    // After ERROR_MORE_DATA `size` holds the new need: a value that grew from 4 to 10 bytes fails
    // once, then is read into 10.
    v.data.resize(size);
    st = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, v.data.data(), &size);
    if (st == ERROR_SUCCESS) break;
  }
  if (st != ERROR_SUCCESS) return st;
  // The value may also have shrunk since its size was asked, so the unused tail is cut off.
  v.data.resize(size);
  v.type = type;
  if (value) *value = std::move(v);
  return ERROR_SUCCESS;
}

}  // namespace platform
