/*
 * Creates a key together with one string value, and removes a key once its last subkey is gone.
 */
#include "addon/core/RegistryWrites.h"

#include <vector>

namespace vantro {

platform::LSTATUS WriteRegistryString(platform::HKEY root, const std::wstring& key, const wchar_t* name,
                                      const std::wstring& value)
{
    platform::CRegKey handle;
    platform::LSTATUS s = handle.Create(root, key);
    return s == ERROR_SUCCESS ? platform::RegSetString(handle.get(), name, value) : s;
}

void DeleteKeyIfEmpty(platform::HKEY root, const std::wstring& key)
{
    platform::CRegKey handle;
    std::vector<std::wstring> left;
    // A key that cannot be opened or listed is kept: deletion needs a successful listing that
    // returned no subkey names.
    if (handle.Open(root, key) != ERROR_SUCCESS ||
        platform::RegEnumKeys(handle.get(), &left) != ERROR_SUCCESS || !left.empty())
        return;
    handle.Close();
    platform::RegDeleteTree(root, key);
}

} // namespace vantro
