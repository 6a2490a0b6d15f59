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
#include <string>

#include "platform/registry/Registry.h"

namespace platform {

// Result codes of these functions.
inline constexpr std::int32_t kResultOk = 0;
inline constexpr std::int32_t kResultFail = static_cast<std::int32_t>(0x80004005u);
inline constexpr std::int32_t kResultAccessDenied = static_cast<std::int32_t>(0x80070005u);
inline constexpr std::int32_t kResultInvalidArg = static_cast<std::int32_t>(0x80070057u);
inline constexpr std::int32_t kResultFileNotFound = static_cast<std::int32_t>(0x80070002u);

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
inline constexpr std::size_t kMaxPathChars = 260;

// "shell32.dll" "SHGetKnownFolderPath": on success *path is a string allocated with
// std::malloc that the caller frees with std::free; on failure *path is null.
using PFN_SHGetKnownFolderPath = std::int32_t (*)(const KNOWNFOLDERID* id, std::uint32_t flags,
                                                  void* token, wchar_t** path);
// "shell32.dll" "SHGetFolderPathW": writes at most kMaxPathChars characters with the null.
using PFN_SHGetFolderPathW = std::int32_t (*)(void* window, int csidl, void* token,
                                              std::uint32_t flags, wchar_t* path);
// "ieframe.dll" "IEIsProtectedModeProcess": *isProtected is nonzero in protected mode.
using PFN_IEIsProtectedModeProcess = std::int32_t (*)(std::int32_t* isProtected);
// "ieframe.dll" "IEGetWriteableHKCU": a key handle the caller closes with RegCloseKey.
using PFN_IEGetWriteableHKCU = std::int32_t (*)(HKEY* key);

// The shell folder functions. They create the folder they name when it is missing (every
// level, mode 0700), as the platform's folders always exist.
std::int32_t SHGetKnownFolderPath(const KNOWNFOLDERID* id, std::uint32_t flags, void* token,
                                  wchar_t** path);
std::int32_t SHGetFolderPathW(void* window, int csidl, void* token, std::uint32_t flags,
                              wchar_t* path);

// The folders themselves, without trailing "/"; empty when no home is known. Never created.
std::wstring LocalDataFolder();
std::wstring LocalDataLowFolder();

}  // namespace platform
