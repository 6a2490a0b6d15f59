#pragma once
// Shell folders and the browser's protected-mode functions: the function types a host process
// provides (see platform/loader), and the folder functions themselves. SHGetFolderPathW is
// always there; SHGetKnownFolderPath exists only where a host provides it (a host that does
// can hand out platform::SHGetKnownFolderPath), so by default the data folder is the XDG one.
//
// The user's local data folder is the XDG data folder ($XDG_DATA_HOME, else ~/.local/share);
// the folder for low-integrity processes is the sibling folder of the same name with "-low"
// appended (~/.local/share-low).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/registry/Registry.h"

namespace platform {
// Result codes of these functions.
inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultFail = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t kResultAccessDenied = static_cast<std::int32_t>(0x80070005u);
inline constexpr std::int32_t kResultInvalidArg = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t kResultFileNotFound = static_cast<std::int32_t>(0x80070002u);
inline constexpr std::size_t kMaxPathChars = 260;
}  // namespace platform

#ifdef _WIN32
// The shell's own folders (<shlobj.h>): KNOWNFOLDERID, FOLDERID_..., CSIDL_..., SHGFP_TYPE_...
// and CoTaskMemFree are the system's.
#include <shlobj.h>

namespace platform {
using ::CoTaskMemFree;
using ::FOLDERID_LocalAppData;
using ::FOLDERID_LocalAppDataLow;
using ::KNOWNFOLDERID;

using PFN_SHGetKnownFolderPath = HRESULT(WINAPI*)(const KNOWNFOLDERID* id, DWORD flags, HANDLE token, PWSTR* path);
using PFN_SHGetFolderPathW = HRESULT(WINAPI*)(HWND window, int csidl, HANDLE token, DWORD flags, LPWSTR path);
using PFN_IEIsProtectedModeProcess = HRESULT(WINAPI*)(BOOL* isProtected);
using PFN_IEGetWriteableHKCU = HRESULT(WINAPI*)(HKEY* key);
}  // namespace platform
#else
// The names of <shlobj.h> that the programs use, in the global namespace as there (and in
// namespace platform, for callers that spell them platform::...).
struct KNOWNFOLDERID {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
  friend bool operator==(const KNOWNFOLDERID&, const KNOWNFOLDERID&) = default;
};

inline constexpr KNOWNFOLDERID FOLDERID_LocalAppDataLow = {
    0xA520A1A4, 0x1780, 0x4FF6, {0xBD, 0x18, 0x16, 0x73, 0x43, 0xC5, 0xAF, 0x16}};
inline constexpr KNOWNFOLDERID FOLDERID_LocalAppData = {
    0xF1B32785, 0x6FBA, 0x4FCF, {0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91}};

inline constexpr int CSIDL_LOCAL_APPDATA = 0x001c;
inline constexpr std::uint32_t SHGFP_TYPE_CURRENT = 0;

// Frees what SHGetKnownFolderPath hands out.
inline void CoTaskMemFree(void* memory) { std::free(memory); }

namespace platform {
using ::CoTaskMemFree, ::KNOWNFOLDERID, ::FOLDERID_LocalAppDataLow, ::FOLDERID_LocalAppData,
    ::CSIDL_LOCAL_APPDATA, ::SHGFP_TYPE_CURRENT;

// "shell32.dll" "SHGetKnownFolderPath": on success *path is a string that the caller frees
// with CoTaskMemFree; on failure *path is null.
using PFN_SHGetKnownFolderPath = std::int32_t (*)(const KNOWNFOLDERID* id, std::uint32_t flags,
                                                  void* token, wchar_t** path);
// "shell32.dll" "SHGetFolderPathW": writes at most kMaxPathChars characters with the null.
using PFN_SHGetFolderPathW = std::int32_t (*)(void* window, int csidl, void* token,
                                              std::uint32_t flags, wchar_t* path);
// "ieframe.dll" "IEIsProtectedModeProcess": *isProtected is nonzero in protected mode.
using PFN_IEIsProtectedModeProcess = std::int32_t (*)(std::int32_t* isProtected);
// "ieframe.dll" "IEGetWriteableHKCU": a key handle the caller closes with RegCloseKey.
using PFN_IEGetWriteableHKCU = std::int32_t (*)(HKEY* key);
}  // namespace platform
#endif

namespace platform {

// The shell folder functions. On Linux they create the folder they name when it is missing
// (every level, mode 0700), as the platform's folders always exist. On Windows they are the
// shell's (SHGetKnownFolderPath, whose memory the caller frees with CoTaskMemFree whether it
// succeeded or not, and SHGetFolderPathW).
std::int32_t SHGetKnownFolderPath(const KNOWNFOLDERID* id, std::uint32_t flags, void* token,
                                  wchar_t** path);
std::int32_t SHGetFolderPathW(void* window, int csidl, void* token, std::uint32_t flags,
                              wchar_t* path);

// The characters that end a folder's name in a path: "\" and "/" on Windows, "/" on Linux.
#ifdef _WIN32
inline constexpr wchar_t kFolderSeparators[] = L"\\/";
#else
inline constexpr wchar_t kFolderSeparators[] = L"/";
#endif

// Makes a new folder that only this user can reach, in the temporary folder (GetTempPathW on
// Windows, /tmp on Linux), named `prefix` and something unique. Empty with `error` set when
// none can be made.
std::filesystem::path CreatePrivateTempFolder(std::wstring_view prefix, std::wstring& error);

#ifndef _WIN32
// The folders themselves, without trailing "/"; empty when no home is known. Never created.
std::wstring LocalDataFolder();
std::wstring LocalDataLowFolder();
#endif

}  // namespace platform
