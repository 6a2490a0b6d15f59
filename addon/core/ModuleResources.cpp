#include "addon/core/ModuleResources.h"

#include <map>
#include <memory>
#include <mutex>

namespace vantro {

std::filesystem::path GetModuleResourceFolder()
{
    std::error_code ec;
    std::filesystem::path beside =
        platform::ModuleFolderContaining(reinterpret_cast<const void*>(&GetModuleResourceFolder)) / "resources";
    if (std::filesystem::is_regular_file(beside / "strings.en.txt", ec))
        return beside;
#ifdef VANTRO_RESOURCE_DIR
    return VANTRO_RESOURCE_DIR;
#else
    return beside;
#endif
}

const platform::CResourceModule& GetModuleResources()
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<platform::CResourceModule>> loaded;
    const std::string language = platform::UserInterfaceLanguage() == "de" ? "de" : "en";
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = loaded[language];
    if (!slot)
        slot = std::make_unique<platform::CResourceModule>(
            platform::CResourceModule::Load(GetModuleResourceFolder(), language));
    return *slot;
}

std::wstring LoadModuleString(unsigned id)
{
    std::wstring text;
    if (!GetModuleResources().LoadString(id, text))
        text.clear();
    return text;
}

const platform::Icon* LoadModuleIcon(unsigned id)
{
    return GetModuleResources().LoadIcon(id);
}

} // namespace vantro
