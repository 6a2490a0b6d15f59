// Do-nothing versions of functions whose real implementations have not landed yet. Each one is
// removed as soon as its real implementation arrives.
#include "addon/catalogue/CatalogueImport.h"

namespace vantro {

void StartCatalogueRefresh() {}

} // namespace vantro
