// Fuzz target of the Pangora answer parsers: the input is a search or offers answer. Checks
// that the product id lookup and the offer parser never crash or hang on any document, and that
// no more text comes out of an answer than its size cap.
#include "addon/services/ServicePangora.h"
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
    document.SetSelectionNamespaces("xmlns:l='http://fuzz.pangora/livexml/2.2'");
    if (const auto product = document.SelectSingleNode("//l:product"))
        (void)product->GetAttribute("pid");
    vantro::OfferList offers;
    vantro::CServicePangora::ParseOffers(document, offers);
    if (vantro::test::OfferTextBytes(offers) > vantro::test::kFuzzAnswerCap)
        std::abort();
    for (const auto& node : document.SelectNodes("//l:product-offers//l:offer")) {
        const vantro::COffer offer = vantro::CServicePangora::ParseOffer(node);
        // Fields the service never fills stay empty; shipping comes only with a price.
        if (!offer.description.empty() || !offer.logo.empty() || (offer.price.empty() && offer.shipping != L"0.0" &&
                                                                    !node.SelectSingleNode("l:price")))
            std::abort();
    }
    return 0;
}
