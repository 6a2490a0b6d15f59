// Do-nothing versions of functions whose real implementations have not landed yet. Each one is
// removed as soon as its real implementation arrives.
#include "addon/core/VantroHelper.h"

namespace vantro {

} // namespace vantro
