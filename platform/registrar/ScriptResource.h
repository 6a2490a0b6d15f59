#pragma once
// The registry scripts that a module carries among its resources, by number: on Windows the
// module's resources of type "REGISTRY"; here the files registry/<id>.rgs of its resource folder.
#include <string>

#include "platform/resources/ResourceModule.h"

namespace platform::registrar {

// The script's text (UTF-8 in the module), or empty when the module has no such script.
std::wstring LoadScriptResource(const CResourceModule& module, unsigned id);

} // namespace platform::registrar
