#pragma once
// A browser process in protected mode, as it looks to the add-ons it loads: "ieframe.dll"
// answers IEIsProtectedModeProcess with yes and IEGetWriteableHKCU with the key that such a
// process may write (HKEY_CURRENT_USER\Software\AppDataLow, made when missing), and
// "shell32.dll" has SHGetKnownFolderPath, so FOLDERID_LocalAppDataLow names the
// low-integrity data folder. A process that is not in protected mode offers none of them.
#include <cstdint>

#include "platform/registry/Registry.h"

namespace platform {

inline constexpr const wchar_t* kProtectedModeWritableKey = L"Software\\AppDataLow";

std::int32_t IEIsProtectedModeProcess(std::int32_t* isProtected);
std::int32_t IEGetWriteableHKCU(HKEY* key);

// Offers the three functions in this process (platform/loader), and takes them back.
void ProvideProtectedModeFunctions();
void WithdrawProtectedModeFunctions();

// The process is in protected mode while the object lives.
class CProtectedModeProcess {
 public:
  CProtectedModeProcess() { ProvideProtectedModeFunctions(); }
  ~CProtectedModeProcess() { WithdrawProtectedModeFunctions(); }
  CProtectedModeProcess(const CProtectedModeProcess&) = delete;
  CProtectedModeProcess& operator=(const CProtectedModeProcess&) = delete;
};

}  // namespace platform
