/*
 * Works out the user's local data folders from the environment and offers them through functions
 * shaped like the Windows shell's. LocalDataFolder and LocalDataLowFolder only compute a path,
 * with an empty string meaning that none is known. The two SHGet functions turn that into a result
 * code, create the folder and hand the path out, one in allocated memory and the other in the
 * caller's buffer.
 */
#include "platform/shell/Shell.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <sys/stat.h>

#include "platform/text/Text.h"

namespace platform {
namespace {

// Stops at one character so that the root "/" survives; "/data//" becomes "/data".
std::wstring WithoutTrailingSlash(std::wstring p) {
  while (p.size() > 1 && p.back() == L'/') p.pop_back();
  return p;
}

// The platform's own folders always exist; here a fresh account may not have them yet. Every
// missing level is made with mode 0700, as the XDG rules ask of the data folder. A failure is
// left to the caller's use of the folder.
void EnsureFolder(const std::wstring& folder) {
  const std::string path = WideToNarrow(folder);
  // The search starts at 1 to pass over the root slash. "/a/b" is handled as "/a" and then "/a/b",
  // parents first, because mkdir makes one level at a time; the last round has slash at npos and
  // takes the whole path.
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string level = path.substr(0, slash);
    struct stat st {};
    if (::stat(level.c_str(), &st) != 0 && errno == ENOENT) ::mkdir(level.c_str(), 0700);
    if (slash == std::string::npos) break;
  }
}

}  // namespace

std::wstring LocalDataFolder() {
  // A relative XDG_DATA_HOME is ignored, as the XDG rules require, and HOME decides instead.
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/')
    return WithoutTrailingSlash(NarrowToWide(xdg));
  if (const char* home = std::getenv("HOME"); home && *home)
    return WithoutTrailingSlash(NarrowToWide(home)) + L"/.local/share";
  return {};
}

std::wstring LocalDataLowFolder() {
  std::wstring base = LocalDataFolder();
  // The root has no sibling folder to name, so it gives no low folder either.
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
  EnsureFolder(folder);
  auto* out = static_cast<wchar_t*>(std::malloc((folder.size() + 1) * sizeof(wchar_t)));
  if (!out) return kResultFail;
  std::wmemcpy(out, folder.c_str(), folder.size() + 1);
  *path = out;
  return kResultOk;
}

std::int32_t SHGetFolderPathW(void* window, int csidl, void* token, std::uint32_t flags, wchar_t* path) {
  if (!path) return kResultInvalidArg;
  path[0] = L'\0';
  // Only the low byte names the folder; flag bits above it are ignored, so 0x801c is accepted like
  // 0x001c.
  if ((csidl & 0xff) != CSIDL_LOCAL_APPDATA) return kResultInvalidArg;
  std::wstring folder = LocalDataFolder();
  // At most 259 characters fit, as the null takes the last of the 260. Testing this before
  // EnsureFolder means a path that is refused creates nothing.
  if (folder.empty() || folder.size() >= kMaxPathChars) return kResultFail;
  EnsureFolder(folder);
  std::wmemcpy(path, folder.c_str(), folder.size() + 1);
  return kResultOk;
}

}  // namespace platform
