// Fuzz target of the shopping search's answer parser: the input is the answer document. Checks
// that loading and parsing never crash or hang and that every offer element gives one offer.
#include "addon/services/ServiceShopping.h"
#include "platform/xml/XmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::xml::CXmlDocument document;
    document.LoadXml(std::string_view(reinterpret_cast<const char*>(data), size));
    document.SetSelectionNamespaces("xmlns:u='urn:types.fuzz.shopping'");
    vantro::OfferList offers(1);
    vantro::CServiceShopping::ParseOffers(document, offers);
    if (offers.size() != document.SelectNodes("//u:offer").size())
        std::abort();
    return 0;
}
