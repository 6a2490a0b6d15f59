// The system's visual-styles library, loaded on request and kept until unloaded.
#include "platform/theme/Theme.h"

#include <mutex>

#include "platform/loader/Loader.h"

namespace platform {
namespace {

std::mutex g_lock;
HMODULE g_library = nullptr;

}  // namespace

void LoadVisualStylesLibrary()
{
    std::lock_guard guard(g_lock);
    if (!g_library) g_library = platform::LoadLibrary(VISUAL_STYLES_LIBRARY);
}

void UnloadVisualStylesLibrary()
{
    std::lock_guard guard(g_lock);
    if (g_library) platform::FreeLibrary(g_library);
    g_library = nullptr;
}

}  // namespace platform
