#include "addon/core/ModuleResources.h"

#include <map>
#include <memory>
#include <mutex>

namespace vantro {

namespace {

// Where the resources are when the module's code runs inside a program that has none of its
// own (the tests): the source tree's.
#ifdef VANTRO_RESOURCE_DIR
const std::filesystem::path kFallbackResources = VANTRO_RESOURCE_DIR;
#else
const std::filesystem::path kFallbackResources;
#endif

} // namespace

const platform::CResourceModule& GetModuleResources()
{
    static std::mutex lock;
    static std::map<std::string, std::unique_ptr<platform::CResourceModule>> loaded;
    const std::string language = platform::UserInterfaceLanguage() == "de" ? "de" : "en";
    std::lock_guard<std::mutex> guard(lock);
    auto& slot = loaded[language];
    if (!slot)
        slot = std::make_unique<platform::CResourceModule>(platform::CResourceModule::OfModuleContaining(
            reinterpret_cast<const void*>(&GetModuleResources), language, kFallbackResources));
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
