#pragma once
// Two registry steps that the module's registration takes in several places.
#include <string>

#include "platform/registry/Registry.h"

namespace vantro {

// Creates the key (and the keys on the way) and writes a REG_SZ value into it.
platform::LSTATUS WriteRegistryString(platform::HKEY root, const std::wstring& key, const wchar_t* name,
                                      const std::wstring& value);

// Deletes the key when it has no subkeys left (with the values it still holds).
void DeleteKeyIfEmpty(platform::HKEY root, const std::wstring& key);

} // namespace vantro
