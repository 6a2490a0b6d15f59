// The Pangora price-comparison service: a product search by name over its "livexml"
// interface, then a request for the first product's offers. Both requests carry the
// account of the country's channel as HTTP basic authentication.
#pragma once

#include <string>

#include "addon/services/Offer.h"

namespace platform::xml { class CXmlDocument; class CXmlNode; }

namespace vantro {

class CServicePangora : public IShopService {
public:
    struct Credentials {
        std::wstring user;
        std::wstring password;
    };

    void RetrieveDataProductName(std::wstring productName, std::wstring country,
                                 std::wstring partnerId, OfferList& offers) override;

    static std::wstring BuildQueryUrl(const std::wstring& productName, const std::wstring& country,
                                      const std::wstring& partnerId);
    static std::wstring BuildOffersUrl(const std::wstring& productId, const std::wstring& country,
                                       const std::wstring& partnerId);
    static Credentials GetCredentials(const std::wstring& country);
    // The second request: empties `offers`, then appends the offers of the product.
    static void RetrieveProductOffers(const std::wstring& productId, const std::wstring& country,
                                      const std::wstring& partnerId, OfferList& offers);
    // Empties `offers`, then appends every offer below the answer's product offers, in document
    // order; an answer whose texts run past its size cap ends with the last offer read in full.
    static void ParseOffers(const platform::xml::CXmlDocument& document, OfferList& offers);
    // One offer element, with the "l" prefix declared on its document.
    static COffer ParseOffer(const platform::xml::CXmlNode& offer);
    static std::wstring BuildMerchantLogoUrl(const std::wstring& merchantId);
};

} // namespace vantro
