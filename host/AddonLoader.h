// Loading in-process servers as the browser does: the class's module is the default value of
// HKCR\CLSID\{clsid}\InprocServer32, loaded once per process and kept loaded; its exported
// DllGetClassObject gives the class factory. The browser helpers to load into every new tab
// are the subkeys of the Browser Helper Objects key (a "NoExplorer" value there only tells a
// file-manager shell to skip the helper; the browser loads it anyway).
#pragma once

#include "platform/com/Com.h"

#include <string>
#include <vector>

namespace host {

// The CLSIDs listed below HKLM\...\Explorer\Browser Helper Objects, in key order; subkeys that
// are not CLSIDs are skipped.
std::vector<CLSID> BrowserHelperObjects();

// The module path registered for a class, or "" when the class is not registered.
std::wstring InprocServerPath(const CLSID& clsid);

// Creates an object of a registered class through its module's class factory. Errors:
// REGDB_E_CLASSNOTREG (no registration), E_FAIL (module not loadable or without
// DllGetClassObject), or what the factory answers; `error` says which in words.
HRESULT CreateRegisteredObject(const CLSID& clsid, REFIID riid, void** object, std::string* error = nullptr);

// The paths of the modules loaded so far.
std::vector<std::wstring> LoadedModules();

// Asks every loaded module whether it can be unloaded (DllCanUnloadNow) and reports the
// modules that still hold objects; modules stay loaded either way, as the process ends soon.
std::vector<std::wstring> ModulesInUse();

}  // namespace host
