#pragma once
// The functions a process provides (ProvideFunction), shared by both builds' loaders.
#include <string>
#include <string_view>

namespace platform {

// The library name as the table keys it: lower case.
std::wstring LowerLibraryName(std::wstring_view name);

// True when the process provides (or hides, *function null) `name` in `library` (lower case).
bool FindProvided(const std::wstring& library, std::string_view name, void** function);

}  // namespace platform
