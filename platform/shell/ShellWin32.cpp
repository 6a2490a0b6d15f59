/*
 * Passes folder lookups on to the shell functions of the same names, after null checks, and
 * creates a uniquely named folder under the temporary path. The lookups answer with a result code,
 * the creation with an empty path and a text in error.
 */
#include "platform/shell/Shell.h"

#include "platform/error/LastError.h"

namespace platform {

std::int32_t SHGetKnownFolderPath(const KNOWNFOLDERID* id, std::uint32_t flags, void* token, wchar_t** path) {
  if (!path) return kResultInvalidArg;
  *path = nullptr;
  // The output is already null here, so a rejected id leaves no stale pointer behind.
  if (!id) return kResultInvalidArg;
  return ::SHGetKnownFolderPath(*id, flags, static_cast<HANDLE>(token), path);
}

std::int32_t SHGetFolderPathW(void* window, int csidl, void* token, std::uint32_t flags, wchar_t* path) {
  if (!path) return kResultInvalidArg;
  path[0] = L'\0';
  return ::SHGetFolderPathW(static_cast<HWND>(window), csidl, static_cast<HANDLE>(token), flags, path);
}

std::filesystem::path CreatePrivateTempFolder(std::wstring_view prefix, std::wstring& error) {
  wchar_t temp[MAX_PATH + 1] = {};
  const DWORD length = ::GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) {
    error = ErrorText(static_cast<std::int32_t>(::GetLastError()));
    return {};
  }
  // A folder made by this user in the user's own temporary folder inherits its rights.
  for (int attempt = 0; attempt < 100; ++attempt) {
    GUID unique{};
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    wchar_t name[40] = {};
    if (FAILED(::CoCreateGuid(&unique)) || !::StringFromGUID2(unique, name, 40)) break;
    const std::filesystem::path folder = std::filesystem::path(temp) / (std::wstring(prefix) + name);
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return folder;
    // Only a name collision is worth another GUID.
    if (::GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error = ErrorText(static_cast<std::int32_t>(::GetLastError()));
  return {};
}

}  // namespace platform
