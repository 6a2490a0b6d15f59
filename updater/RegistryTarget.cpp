#include "updater/RegistryTarget.h"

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
    const CActAsInvokingUser identity(Root(root) == HKEY_CURRENT_USER); // the user's own settings
    if (!identity.ok())
        return false;
    platform::CRegKey handle;
    return handle.Create(Root(root), platform::Utf8ToWide(key)) == 0;
}

bool CRegistryTarget::SetValue(const std::string& root, const std::string& key, const std::string& name,
                               const platform::inf::RegValue& value, bool keepExisting)
{
    const CActAsInvokingUser identity(Root(root) == HKEY_CURRENT_USER); // the user's own settings
    if (!identity.ok())
        return false;
    platform::CRegKey handle;
    if (handle.Create(Root(root), platform::Utf8ToWide(key)) != 0)
        return false;
    const std::wstring valueName = platform::Utf8ToWide(name);
    if (keepExisting && platform::RegQueryValueEx(handle.get(), valueName, nullptr, nullptr, nullptr) == 0)
        return true;
    using Type = platform::inf::RegValue::Type;
    switch (value.type) {
    case Type::String:
        return platform::RegSetString(handle.get(), valueName, platform::Utf8ToWide(value.text)) == 0;
    case Type::ExpandString:
        return platform::RegSetString(handle.get(), valueName, platform::Utf8ToWide(value.text), REG_EXPAND_SZ) == 0;
    case Type::Dword:
        return platform::RegSetDword(handle.get(), valueName, value.dword) == 0;
    case Type::Binary:
        return platform::RegSetBinary(handle.get(), valueName, value.bytes) == 0;
    }
    return false;
}

bool CRegistryTarget::DeleteValue(const std::string& root, const std::string& key, const std::string& name)
{
    const CActAsInvokingUser identity(Root(root) == HKEY_CURRENT_USER); // the user's own settings
    if (!identity.ok())
        return false;
    platform::CRegKey handle;
    if (handle.Open(Root(root), platform::Utf8ToWide(key)) != 0)
        return false;
    return platform::RegDeleteValue(handle.get(), platform::Utf8ToWide(name)) == 0;
}

bool CRegistryTarget::DeleteKey(const std::string& root, const std::string& key)
{
    const CActAsInvokingUser identity(Root(root) == HKEY_CURRENT_USER); // the user's own settings
    if (!identity.ok())
        return false;
    return platform::RegDeleteTree(Root(root), platform::Utf8ToWide(key)) == 0;
}

} // namespace updater
