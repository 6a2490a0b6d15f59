/*
 * Finds the module containing an address without adding a reference to it, then reads its file
 * name into a growing buffer.
 */
#include "platform/config/ModulePath.h"

#include <windows.h>

#include <vector>

namespace platform {

BinaryFile BinaryHolding(const void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module))
    return {};
  // The name may be longer than MAX_PATH: grow until it fits.
  std::vector<wchar_t> name(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) return {};
    // A truncated name returns the full buffer size, so only a smaller length proves that it
    // fitted.
    if (length < name.size()) return {std::filesystem::path(std::wstring(name.data(), length)), module == ::GetModuleHandleW(nullptr)};
    if (name.size() >= 32768) return {};
    name.resize(name.size() * 2);
  }
}

}  // namespace platform
