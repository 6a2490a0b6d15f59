/*
 * Finds a script among the module's REGISTRY resources and widens it from UTF-8; a failure at any
 * step leaves bytes null and gives an empty string.
 */
#include "platform/registrar/ScriptResource.h"

#include "platform/text/Text.h"

namespace platform::registrar {

std::wstring LoadScriptResource(const CResourceModule& module, unsigned id)
{
    HMODULE handle = module.Handle();
    HRSRC found = handle ? ::FindResourceW(handle, MAKEINTRESOURCEW(id), L"REGISTRY") : nullptr;
    HGLOBAL loaded = found ? ::LoadResource(handle, found) : nullptr;
    const char* bytes = loaded ? static_cast<const char*>(::LockResource(loaded)) : nullptr;
    if (!bytes)
        return {};
    // Resource data need not end in a null, so the length comes from SizeofResource.
    return Utf8ToWide(std::string_view(bytes, ::SizeofResource(handle, found)));
}

} // namespace platform::registrar
