// The pictures behind "res://MODULE/NAME" addresses: MODULE names a module loaded into the
// browser by its platform file name ("Vantro.dll" is the module loaded from "libvantro.so"
// or "Vantro.dll"); NAME is looked up in the resources folder beside that module.
#pragma once

#include "host/ChromiumPage.h"

#include <optional>
#include <string>

namespace host {

std::optional<PageResource> LoadModuleResource(const std::string& module, const std::string& name);

// Whether a loaded file name answers to a module name: "Vantro.dll" matches "Vantro.dll" and
// "libvantro.so" (letter case aside).
bool ModuleNameMatches(const std::string& moduleName, const std::string& fileName);

// Whether a module name answers to one of the modules loaded into the browser.
bool IsLoadedModule(const std::string& moduleName);

}  // namespace host
