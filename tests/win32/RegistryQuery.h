// Looking at the system's registry from the Windows tests.
#pragma once

#include <optional>
#include <string>

#include "platform/registry/Registry.h"

namespace vantro::test {

// The default value of a key ("" when it has none), or none when the key is missing.
inline std::optional<std::wstring> DefaultValue(HKEY root, const std::wstring& key, const wchar_t* name = L"")
{
    platform::CRegKey handle;
    if (handle.Open(root, key, KEY_READ) != ERROR_SUCCESS)
        return std::nullopt;
    std::wstring value;
    platform::RegQueryString(handle.get(), name, &value);
    return value;
}

inline bool KeyExists(HKEY root, const std::wstring& key) { return DefaultValue(root, key).has_value(); }

} // namespace vantro::test
