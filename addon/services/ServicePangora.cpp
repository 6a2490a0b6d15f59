#include "addon/services/ServicePangora.h"

namespace vantro {

void CServicePangora::RetrieveDataProductName(std::wstring, std::wstring, std::wstring, OfferList&) {}

} // namespace vantro
