// Do-nothing versions of functions whose real implementations have not landed yet. Each one is
// removed as soon as its real implementation arrives.
#include "addon/core/VantroHelper.h"

namespace vantro {

// Product names.
std::wstring CVantroHelper::ExtractProductName(ShopRecord) { return {}; }
std::wstring CVantroHelper::BuildDemoUrl() { return {}; }

} // namespace vantro
