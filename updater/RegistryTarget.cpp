/*
 * Applies registry changes and module registrations and reports each as true or false. The four
 * registry methods share one pattern: they resolve the root's name, take on the invoking user's
 * identity when the root is HKEY_CURRENT_USER, give up if that fails, and then treat a registry
 * result of 0 as success. RegisterModule goes without that identity and runs the module's code
 * with the process's current rights.
 */
#include "updater/RegistryTarget.h"

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>

#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "updater/InvokingUser.h"

namespace updater {

namespace {

platform::HKEY Root(const std::string& root)
{
    return platform::RegRootFromName(platform::Utf8ToWide(root));
}

} // namespace

bool CRegistryTarget::CreateKey(const std::string& root, const std::string& key)
{
    const CActAsInvokingUser identity(Root(root) == platform::HKEY_CURRENT_USER); // the user's own settings
    if (!identity.ok())
        return false;
    // Declared after identity and therefore destroyed before it, so the handle's cleanup still
    // runs with the switched rights. Keep this order in the other methods too.
    platform::CRegKey handle;
    return handle.Create(Root(root), platform::Utf8ToWide(key)) == 0;
}

bool CRegistryTarget::SetValue(const std::string& root, const std::string& key, const std::string& name,
                               const platform::inf::RegValue& value, bool keepExisting)
{
    const CActAsInvokingUser identity(Root(root) == platform::HKEY_CURRENT_USER); // the user's own settings
    if (!identity.ok())
        return false;
    platform::CRegKey handle;
    // The key is created before the value is looked at, so it exists afterwards even when
    // keepExisting leaves the value alone.
    if (handle.Create(Root(root), platform::Utf8ToWide(key)) != 0)
        return false;
    const std::wstring valueName = platform::Utf8ToWide(name);
    // Asks only whether the value exists, without fetching type or data. An existing value of
    // another type or content is kept as well, and that counts as success.
    if (keepExisting && platform::RegQueryValueEx(handle.get(), valueName, nullptr, nullptr, nullptr) == 0)
        return true;
    using Type = platform::inf::RegValue::Type;
    switch (value.type) {
    case Type::String:
        return platform::RegSetString(handle.get(), valueName, platform::Utf8ToWide(value.text)) == 0;
    case Type::ExpandString:
        return platform::RegSetString(handle.get(), valueName, platform::Utf8ToWide(value.text), platform::REG_EXPAND_SZ) == 0;
    case Type::Dword:
        return platform::RegSetDword(handle.get(), valueName, value.dword) == 0;
    case Type::Binary:
        return platform::RegSetBinary(handle.get(), valueName, value.bytes) == 0;
    }
    // Reached only with a type outside the four cases above; nothing has been written then.
    return false;
}

bool CRegistryTarget::DeleteValue(const std::string& root, const std::string& key, const std::string& name)
{
    const CActAsInvokingUser identity(Root(root) == platform::HKEY_CURRENT_USER); // the user's own settings
    if (!identity.ok())
        return false;
    platform::CRegKey handle;
    // Uses Open where SetValue uses Create, as a deletion has no need of a new key; if the key
    // cannot be opened, the result is false.
    if (handle.Open(Root(root), platform::Utf8ToWide(key)) != 0)
        return false;
    return platform::RegDeleteValue(handle.get(), platform::Utf8ToWide(name)) == 0;
}

bool CRegistryTarget::DeleteKey(const std::string& root, const std::string& key)
{
    const CActAsInvokingUser identity(Root(root) == platform::HKEY_CURRENT_USER); // the user's own settings
    if (!identity.ok())
        return false;
    // Removes the key together with its subkeys, working from the root, so no handle to the key is
    // opened here.
    return platform::RegDeleteTree(Root(root), platform::Utf8ToWide(key)) == 0;
}

bool CRegistryTarget::RegisterModule(const std::string& path)
{
    // RTLD_NOW resolves the module's functions at load time, so a missing one is reported here and
    // does not end the process in the middle of the registration. A path without a slash would be
    // searched for in the system's library folders.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::printf("\nRegisterDlls: %s cannot be loaded\n", path.c_str());
        return false;
    }
    using RegisterServer = std::int32_t (*)();
    auto registerServer = reinterpret_cast<RegisterServer>(dlsym(module, "DllRegisterServer"));
    std::int32_t result = registerServer ? registerServer() : static_cast<std::int32_t>(0x80004005u);
    if (result < 0)
        std::printf("\nRegisterDlls: DllRegisterServer of %s failed (0x%08X)\n", path.c_str(), static_cast<unsigned>(result));
    // Must stay after the call, since registerServer points into the module's code.
    dlclose(module);
    return result >= 0;
}

} // namespace updater
