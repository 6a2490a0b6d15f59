/*
 * Registers a module on Windows by loading it and calling its DllRegisterServer, with a missing
 * entry point counted as a failure.
 */
#include "updater/RegistryTarget.h"

#include <windows.h>

#include <cstdio>

#include "platform/text/Text.h"

namespace updater {

bool CRegistryTarget::RegisterModule(const std::string& path)
{
    const std::wstring file = platform::NarrowToWide(path);
    // With this flag and an absolute path, the module's own dependencies are looked up in its
    // folder instead of the program's.
    HMODULE module = ::LoadLibraryExW(file.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        std::printf("\nRegisterDlls: %s cannot be loaded\n", path.c_str());
        return false;
    }
    using RegisterServer = HRESULT(STDAPICALLTYPE*)();
    auto registerServer = reinterpret_cast<RegisterServer>(reinterpret_cast<void*>(::GetProcAddress(module, "DllRegisterServer")));
    const HRESULT result = registerServer ? registerServer() : E_FAIL;
    // Tests the sign, not for zero: a success code such as S_FALSE also counts as registered.
    if (FAILED(result))
        std::printf("\nRegisterDlls: DllRegisterServer of %s failed (0x%08X)\n", path.c_str(), static_cast<unsigned>(result));
    ::FreeLibrary(module);
    return SUCCEEDED(result);
}

} // namespace updater
