// The shopping search service: one keyword search of its publisher API that asks for the
// offers of one product, sorted by price, read with XPath from the XML answer.
#pragma once

#include <string>

#include "addon/services/Offer.h"

namespace platform::xml { class CXmlDocument; class CXmlNode; }

namespace vantro {

class CServiceShopping : public IShopService {
public:
    void RetrieveDataProductName(std::wstring productName, std::wstring country,
                                 std::wstring partnerId, OfferList& offers) override;

    // The request URL; the API key and tracking id are those of `country`.
    static std::wstring BuildRequestUrl(const std::wstring& productName, const std::wstring& country,
                                        const std::wstring& partnerId);
    // Empties `offers` and appends one offer for every offer element of the document, in
    // document order; an answer whose texts run past its size cap ends with the last offer read
    // in full.
    static void ParseOffers(const platform::xml::CXmlDocument& document, OfferList& offers);
    // One offer element, with the "u" prefix declared on its document.
    static COffer ParseOffer(const platform::xml::CXmlNode& offer);
};

} // namespace vantro
