/*
 * Makes this process look like a protected-mode browser by registering replacement functions with
 * the loader under their DLL and function names. The two ieframe functions are defined here, and
 * SHGetKnownFolderPath comes from platform/shell.
 */
#include "platform/ieframe/ProtectedMode.h"

#include "platform/loader/Loader.h"
#include "platform/shell/Shell.h"

namespace platform {

std::int32_t IEIsProtectedModeProcess(std::int32_t* isProtected) {
  if (!isProtected) return kResultInvalidArg;
  *isProtected = 1;
  return kResultOk;
}

std::int32_t IEGetWriteableHKCU(HKEY* key) {
  if (!key) return kResultInvalidArg;
  *key = nullptr;
  // Creates the key when missing and opens it otherwise. On success the caller holds an open key.
  return RegCreateKeyEx(HKEY_CURRENT_USER, kProtectedModeWritableKey, KEY_ALL_ACCESS, key) == ERROR_SUCCESS
             ? kResultOk
             : kResultFail;
}

void ProvideProtectedModeFunctions() {
  ProvideFunction(L"ieframe.dll", "IEIsProtectedModeProcess", reinterpret_cast<void*>(&IEIsProtectedModeProcess));
  ProvideFunction(L"ieframe.dll", "IEGetWriteableHKCU", reinterpret_cast<void*>(&IEGetWriteableHKCU));
  ProvideFunction(L"shell32.dll", "SHGetKnownFolderPath", reinterpret_cast<void*>(&SHGetKnownFolderPath));
}

// Must name the same three pairs as the function above; one left out would stay on offer
// afterwards.
void WithdrawProtectedModeFunctions() {
  WithdrawFunction(L"ieframe.dll", "IEIsProtectedModeProcess");
  WithdrawFunction(L"ieframe.dll", "IEGetWriteableHKCU");
  WithdrawFunction(L"shell32.dll", "SHGetKnownFolderPath");
}

}  // namespace platform
