#include "platform/shell/Shell.h"

#include <cstdlib>
#include <cwchar>

#include "platform/text/Text.h"

namespace platform {
namespace {

std::wstring WithoutTrailingSlash(std::wstring p) {
  while (p.size() > 1 && p.back() == L'/') p.pop_back();
  return p;
}

}  // namespace

std::wstring LocalDataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return WithoutTrailingSlash(NarrowToWide(xdg));
  if (const char* home = std::getenv("HOME"); home && *home)
    return WithoutTrailingSlash(NarrowToWide(home)) + L"/.local/share";
  return {};
}

std::wstring LocalDataLowFolder() {
  std::wstring base = LocalDataFolder();
  if (base.empty() || base == L"/") return {};
  return base + L"-low";
}

std::int32_t SHGetKnownFolderPath(const KNOWNFOLDERID* id, std::uint32_t flags, void* token,
                                  wchar_t** path) {
  if (!path) return kResultInvalidArg;
  *path = nullptr;
  if (!id) return kResultInvalidArg;
  std::wstring folder;
  if (*id == FOLDERID_LocalAppDataLow)
    folder = LocalDataLowFolder();
  else if (*id == FOLDERID_LocalAppData)
    folder = LocalDataFolder();
  else
    return kResultInvalidArg;
  if (folder.empty()) return kResultFileNotFound;
  auto* out = static_cast<wchar_t*>(std::malloc((folder.size() + 1) * sizeof(wchar_t)));
  if (!out) return kResultFail;
  std::wmemcpy(out, folder.c_str(), folder.size() + 1);
  *path = out;
  return kResultOk;
}

std::int32_t SHGetFolderPathW(void* window, int csidl, void* token, std::uint32_t flags, wchar_t* path) {
  if (!path) return kResultInvalidArg;
  path[0] = L'\0';
  if ((csidl & 0xff) != CSIDL_LOCAL_APPDATA) return kResultInvalidArg;
  std::wstring folder = LocalDataFolder();
  if (folder.empty() || folder.size() >= kMaxPathChars) return kResultFail;
  std::wmemcpy(path, folder.c_str(), folder.size() + 1);
  return kResultOk;
}

}  // namespace platform
