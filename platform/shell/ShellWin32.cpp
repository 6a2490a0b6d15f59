#include "platform/shell/Shell.h"

namespace platform {

std::int32_t SHGetKnownFolderPath(const KNOWNFOLDERID* id, std::uint32_t flags, void* token, wchar_t** path) {
  if (!path) return kResultInvalidArg;
  *path = nullptr;
  if (!id) return kResultInvalidArg;
  return ::SHGetKnownFolderPath(*id, flags, static_cast<HANDLE>(token), path);
}

std::int32_t SHGetFolderPathW(void* window, int csidl, void* token, std::uint32_t flags, wchar_t* path) {
  if (!path) return kResultInvalidArg;
  path[0] = L'\0';
  return ::SHGetFolderPathW(static_cast<HWND>(window), csidl, static_cast<HANDLE>(token), flags, path);
}

}  // namespace platform
