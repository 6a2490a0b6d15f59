// A DLL that carries the module's resources (vantro_resources_win32) for the resource tests,
// and reads them the way the add-on does: from the module that holds the calling code.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/resources/ResourceModule.h"

// Copies string `id` of this module in `language` into text (size characters with the null);
// its length, or -1 when the module has no such string.
extern "C" __declspec(dllexport) int VantroOwnString(unsigned id, const char* language, wchar_t* text, int size)
{
    const auto resources =
        platform::CResourceModule::OfModuleContaining(reinterpret_cast<const void*>(&VantroOwnString), language);
    std::wstring found;
    if (!resources.LoadString(id, found) || size <= 0)
        return -1;
    const size_t n = std::min(found.size(), static_cast<size_t>(size - 1));
    std::copy_n(found.data(), n, text);
    text[n] = L'\0';
    return static_cast<int>(found.size());
}
