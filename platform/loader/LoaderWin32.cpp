/*
 * Puts the provided-function table in front of the system's own loader. Handles are real module
 * handles, so GetProcAddress turns one back into a file name to search the table, and asks the
 * system only when the table has no entry. Names with a path are refused before they reach the
 * system.
 */
#include "platform/loader/Loader.h"

#include <vector>

#include "platform/loader/LoaderTable.h"

namespace platform {
namespace {

// The file name of a loaded module, lower case ("shell32.dll").
std::wstring ModuleName(HMODULE module) {
  std::vector<wchar_t> path(MAX_PATH);
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    // A truncated path reports a length equal to the buffer size, so only a smaller length is a
    // complete result. Otherwise the buffer doubles from 260 up to 33280, the first size past the
    // limit below, and then the search gives up with an empty name.
    if (length < path.size()) {
      std::wstring full(path.data(), length);
      const std::size_t slash = full.find_last_of(L"\\/");
      return LowerLibraryName(slash == std::wstring::npos ? full : full.substr(slash + 1));
    }
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

// The colon also keeps out drive-relative names such as "c:x.dll", which contain no slash.
bool PlainName(std::wstring_view name) {
  return !name.empty() && name.find_first_of(L"/\\:") == std::wstring_view::npos &&
         name.find(L'\0') == std::wstring_view::npos;
}

}  // namespace

HMODULE LoadLibrary(std::wstring_view name) {
  if (!PlainName(name)) {
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A system library is looked for in the system folder only, never beside the program.
  return ::LoadLibraryExW(std::wstring(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void* GetProcAddress(HMODULE library, std::string_view name) {
  if (!library || name.empty()) {
    ::SetLastError(library ? ERROR_PROC_NOT_FOUND : ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The key comes from the module's file on disk, not from the spelling passed to LoadLibrary.
  if (void* provided = nullptr; FindProvided(ModuleName(library), name, &provided)) {
    if (!provided) ::SetLastError(ERROR_PROC_NOT_FOUND);
    return provided;
  }
  return reinterpret_cast<void*>(::GetProcAddress(library, std::string(name).c_str()));
}

bool FreeLibrary(HMODULE library) { return library && ::FreeLibrary(library); }

// The system knows which libraries are in the process.
void MarkLibraryLoaded(std::wstring_view) {}
void MarkLibraryUnloaded(std::wstring_view) {}

HMODULE GetModuleHandle(std::wstring_view name) {
  if (!PlainName(name)) {
    ::SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return ::GetModuleHandleW(std::wstring(name).c_str());
}

}  // namespace platform
