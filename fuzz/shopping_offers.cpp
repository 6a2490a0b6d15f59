// Fuzz target of the shopping search's answer parser: the input is the answer document. Checks
// that loading and parsing never crash or hang, that every offer element gives one offer until
// the texts read reach the answer's size cap, and that no more text than that comes out.
#include "addon/services/ServiceShopping.h"
#include "platform/xml/XmlDocument.h"
#include "fuzz/OfferText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::xml::CXmlDocument document;
    // A smaller cap than an answer's, so that inputs reach it quickly; the rules are the same.
    document.LoadXml(std::string_view(reinterpret_cast<const char*>(data), size), vantro::test::kFuzzAnswerCap);
    document.SetSelectionNamespaces("xmlns:u='urn:types.fuzz.shopping'");
    vantro::OfferList offers(1);
    vantro::CServiceShopping::ParseOffers(document, offers);
    const std::size_t elements = document.SelectNodes("//u:offer").size();
    if (offers.size() > elements || (offers.size() < elements && !document.TextLimitReached()))
        std::abort();
    if (vantro::test::OfferTextBytes(offers) > vantro::test::kFuzzAnswerCap)
        std::abort();
    return 0;
}
