/*
 * Finds the per-user folder and registry root the add-on can write to, also in the browser's
 * protected mode. The constructor looks the system functions up at run time, and each method has a
 * fallback for a function that was not found. GetDataFolder needs the object only for the length
 * of one call.
 */
#include "addon/core/VistaSupport.h"

namespace vantro {

VistaSupport::VistaSupport() {
  m_shell32 = platform::LoadLibrary(L"shell32.dll");
  if (m_shell32)
    m_knownFolderPath = platform::GetProc<platform::PFN_SHGetKnownFolderPath>(m_shell32, "SHGetKnownFolderPath");
  m_ieframe = platform::LoadLibrary(L"ieframe.dll");
  if (m_ieframe) {
    m_writeableHKCU = platform::GetProc<platform::PFN_IEGetWriteableHKCU>(m_ieframe, "IEGetWriteableHKCU");
    m_isProtectedModeProcess =
        platform::GetProc<platform::PFN_IEIsProtectedModeProcess>(m_ieframe, "IEIsProtectedModeProcess");
  }
}

VistaSupport::~VistaSupport() {
  if (m_ieframe) platform::FreeLibrary(m_ieframe);
  if (m_shell32) platform::FreeLibrary(m_shell32);
}

bool VistaSupport::IsProtectedMode() const {
  if (!m_isProtectedModeProcess) return false;
  std::int32_t isProtected = 0;
  std::int32_t hr;
  try {
    hr = m_isProtectedModeProcess(&isProtected);
  } catch (...) {
    return false;
  }
  // Being refused the answer counts as being in protected mode.
  if (hr == platform::kResultAccessDenied) return true;
  if (hr < 0) return false;
  return isProtected != 0;
}

platform::HKEY VistaSupport::GetWritableHKCU() const {
  if (IsProtectedMode() && m_writeableHKCU) {
    platform::HKEY key = nullptr;
    try {
      // The key is used only if the call succeeded and filled it in; otherwise the ordinary
      // HKEY_CURRENT_USER is returned.
      if (m_writeableHKCU(&key) >= 0 && key) return key;
    } catch (...) {
    }
  }
  return HKEY_CURRENT_USER;
}

std::wstring VistaSupport::GetLocalAppDataLow() const {
  if (m_knownFolderPath) {
    wchar_t* path = nullptr;
    std::wstring result;
    if (m_knownFolderPath(&FOLDERID_LocalAppDataLow, 0, nullptr, &path) >= 0 && path)
      result = path;
    // The path is the caller's to free, also after a failed call; CoTaskMemFree accepts null.
    CoTaskMemFree(path);
    return result;
  }
  wchar_t buffer[platform::kMaxPathChars] = {};
  if (platform::SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr,
                                 SHGFP_TYPE_CURRENT, buffer) < 0)
    return {};
  return buffer;
}

std::wstring GetDataFolder() {
  VistaSupport vista;
  return vista.GetLocalAppDataLow();
}

std::wstring GetAddonFolder() { return GetDataFolder() + L"/Vantro/"; }

}  // namespace vantro
