/*
 * Reads a numbered script from the registry folder of a module's resources and returns it as wide
 * text, empty when the file cannot be opened.
 */
#include "platform/registrar/ScriptResource.h"

#include <fstream>
#include <sstream>

#include "platform/text/Text.h"

namespace platform::registrar {

std::wstring LoadScriptResource(const CResourceModule& module, unsigned id)
{
    std::ifstream in(module.Folder() / "registry" / (std::to_string(id) + ".rgs"), std::ios::binary);
    if (!in)
        return {};
    std::stringstream text;
    text << in.rdbuf();
    return Utf8ToWide(text.str());
}

} // namespace platform::registrar
