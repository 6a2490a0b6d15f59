/*
 * Registers a module by loading it and calling its DllRegisterServer; a result below zero, or a
 * module that cannot be loaded, yields false and a printed line.
 */
#include "updater/RegistryTarget.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

namespace updater {

bool CRegistryTarget::RegisterModule(const std::string& path)
{
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::printf("\nRegisterDlls: %s cannot be loaded\n", path.c_str());
        return false;
    }
    using RegisterServer = std::int32_t (*)();
    auto registerServer = reinterpret_cast<RegisterServer>(dlsym(module, "DllRegisterServer"));
    // A module without the entry point gets a code that is negative as a signed number, so it
    // takes the same failure path.
    std::int32_t result = registerServer ? registerServer() : static_cast<std::int32_t>(0x80004005u);
    if (result < 0)
        std::printf("\nRegisterDlls: DllRegisterServer of %s failed (0x%08X)\n", path.c_str(), static_cast<unsigned>(result));
    dlclose(module);
    return result >= 0;
}

} // namespace updater
