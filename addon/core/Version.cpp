/*
 * Gives callers the version constant from the header through a function.
 */
#include "addon/core/Version.h"

namespace vantro {

const char* GetAddonVersion()
{
    return kAddonVersion;
}

} // namespace vantro
