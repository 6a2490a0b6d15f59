#pragma once
// The three answers that depend on the browser's protected mode: whether this process runs
// in it, which registry root it may write, and where the add-on's data folder is. The
// functions behind them are looked up at run time ("shell32.dll" SHGetKnownFolderPath,
// "ieframe.dll" IEGetWriteableHKCU and IEIsProtectedModeProcess); a missing one gives the
// classic answer. Create an instance where an answer is needed and drop it right after.
#include <string>

#include "platform/loader/Loader.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"

namespace vantro {

class VistaSupport {
 public:
  VistaSupport();
  virtual ~VistaSupport();
  VistaSupport(const VistaSupport&) = delete;
  VistaSupport& operator=(const VistaSupport&) = delete;

  // The protected-mode function's answer; a refusal (access denied) counts as protected,
  // any other failure, or no function, as not protected.
  bool IsProtectedMode() const;

  // In protected mode, the writable key (the caller closes it with RegCloseKey); otherwise,
  // or when that key cannot be had, HKEY_CURRENT_USER (which is not closed).
  platform::HKEY GetWritableHKCU() const;

  // The low-integrity data folder where the known-folder function exists, else the local
  // application data folder; no trailing "/"; empty on failure.
  std::wstring GetLocalAppDataLow() const;

 private:
  platform::HMODULE m_shell32 = nullptr;
  platform::HMODULE m_ieframe = nullptr;
  platform::PFN_SHGetKnownFolderPath m_knownFolderPath = nullptr;
  platform::PFN_IEGetWriteableHKCU m_writeableHKCU = nullptr;
  platform::PFN_IEIsProtectedModeProcess m_isProtectedModeProcess = nullptr;
};

// The data folder (GetLocalAppDataLow of a temporary VistaSupport).
std::wstring GetDataFolder();

// The add-on's own folder: the data folder, "/", "Vantro", "/".
std::wstring GetAddonFolder();

}  // namespace vantro
