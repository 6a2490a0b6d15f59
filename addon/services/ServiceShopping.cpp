#include "addon/services/ServiceShopping.h"

namespace vantro {

void CServiceShopping::RetrieveDataProductName(std::wstring, std::wstring, std::wstring, OfferList&) {}

} // namespace vantro
