// The registry stand-in as text, for tests that compare whole trees: every key below a root
// with its values, one line each, in the registry's own order (case-insensitive by name).
// Header-only; the test links vantro_platform_registry.
#pragma once

#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace vantro::test {

inline std::wstring RegistryValueText(const platform::RegValue& value)
{
    switch (value.type) {
    case REG_SZ:
        return L"REG_SZ '" + platform::RegDataToString(value.data) + L"'";
    case REG_EXPAND_SZ:
        return L"REG_EXPAND_SZ '" + platform::RegDataToString(value.data) + L"'";
    case REG_DWORD: {
        std::uint32_t n = 0;
        for (size_t i = 0; i < value.data.size() && i < 4; ++i)
            n |= static_cast<std::uint32_t>(value.data[i]) << (8 * i);
        return L"REG_DWORD " + std::to_wstring(n);
    }
    default: {
        static const wchar_t digits[] = L"0123456789ABCDEF";
        std::wstring text = L"type " + std::to_wstring(value.type) + L" ";
        for (auto b : value.data) {
            text.push_back(digits[b >> 4]);
            text.push_back(digits[b & 15]);
        }
        return text;
    }
    }
}

// "path" lines for keys and "path: name = value" lines for values, below `path` of `root`.
inline void DumpRegistryKey(platform::HKEY root, const std::wstring& path, std::wstring& out)
{
    platform::CRegKey key;
    if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS)
        return;
    out += (path.empty() ? L"\\" : path) + L"\n";
    std::vector<platform::RegValue> values;
    platform::RegEnumValues(key.get(), &values);
    for (const auto& v : values)
        out += (path.empty() ? L"\\" : path) + L": " + (v.name.empty() ? L"@" : v.name) + L" = " +
               RegistryValueText(v) + L"\n";
    std::vector<std::wstring> subkeys;
    platform::RegEnumKeys(key.get(), &subkeys);
    for (const auto& name : subkeys)
        DumpRegistryKey(root, path.empty() ? name : path + L"\\" + name, out);
}

// Everything below one root (HKCU, HKLM or the merged HKCR).
inline std::wstring DumpRegistry(platform::HKEY root, const std::wstring& below = L"")
{
    std::wstring out;
    DumpRegistryKey(root, below, out);
    return out;
}

// Both hives whole: the complete state of a registry root folder.
inline std::wstring DumpWholeRegistry()
{
    return L"[HKCU]\n" + DumpRegistry(HKEY_CURRENT_USER) + L"[HKLM]\n" +
           DumpRegistry(HKEY_LOCAL_MACHINE);
}

// Whether a key exists.
inline bool RegistryKeyExists(platform::HKEY root, const std::wstring& path)
{
    platform::CRegKey key;
    return key.Open(root, path, KEY_READ) == ERROR_SUCCESS;
}

// A string value, or "<missing>" when the key or value is not there (or not a string).
inline std::wstring RegistryString(platform::HKEY root, const std::wstring& path, const std::wstring& name)
{
    platform::CRegKey key;
    std::wstring value;
    if (key.Open(root, path, KEY_READ) != ERROR_SUCCESS ||
        platform::RegQueryString(key.get(), name, &value) != ERROR_SUCCESS)
        return L"<missing>";
    return value;
}

} // namespace vantro::test
