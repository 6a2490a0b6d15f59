/*
 * Finds a resource by walking LoadedModules() until a file name matches the wanted module, then
 * reading from the "resources" folder beside that file. Each folder's CResourceModule is created
 * on first use and kept in a static map, so the interface language asked for then stays in force
 * for that folder.
 */
#include "host/ModuleResources.h"

#include "host/AddonLoader.h"
#include "platform/resources/ResourceModule.h"
#include "platform/text/Text.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <mutex>

namespace host {
namespace {

std::string Lower(std::string text)
{
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which
    // non-ASCII bytes can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

}  // namespace

bool ModuleNameMatches(const std::string& moduleName, const std::string& fileName)
{
    std::string module = Lower(moduleName), file = Lower(fileName);
    if (module.empty()) return false;
    if (module == file) return true;
    // "vantro.dll" gives "vantro" and so "libvantro.so"; a name without the suffix is used whole,
    // as is a bare ".dll".
    std::string stem = module.size() > 4 && module.substr(module.size() - 4) == ".dll" ? module.substr(0, module.size() - 4)
                                                                                          : module;
    return file == "lib" + stem + ".so";
}

bool IsLoadedModule(const std::string& moduleName)
{
    for (const std::wstring& path : LoadedModules())
        if (ModuleNameMatches(moduleName, std::filesystem::path(platform::WideToNarrow(path)).filename().string())) return true;
    return false;
}

std::optional<PageResource> LoadModuleResource(const std::string& module, const std::string& name)
{
    static std::mutex lock;
    static std::map<std::filesystem::path, platform::CResourceModule> loaded;
    for (const std::wstring& path : LoadedModules()) {
        std::filesystem::path file(platform::WideToNarrow(path));
        if (!ModuleNameMatches(module, file.filename().string())) continue;
        std::filesystem::path folder = file.parent_path() / "resources";
        // Held through the lookup too, so concurrent requests neither load a folder twice nor use
        // its module at once.
        std::lock_guard guard(lock);
        auto it = loaded.find(folder);
        if (it == loaded.end())
            it = loaded.emplace(folder, platform::CResourceModule::Load(folder, platform::UserInterfaceLanguage())).first;
        if (auto resource = it->second.LoadHtmlResource(name)) return PageResource{resource->mimeType, resource->bytes};
        // The first matching module decides: a name missing there is not sought in later matches.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace host
