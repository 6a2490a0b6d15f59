#pragma once

namespace vantro {

// The add-on's own version, as the update server's version file is compared against.
inline constexpr char kAddonVersion[] = "2.0";

} // namespace vantro
