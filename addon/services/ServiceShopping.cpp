/*
 * Asks for a product's offers with a single keyword search and turns each offer element of the XML
 * answer into a COffer. BuildRequestUrl joins host, key, tracking ids, fixed options and keyword;
 * RetrieveDataProductName loads that URL, binds the prefix "u" and passes the document to
 * ParseOffers. The small Read helpers leave a field alone when its node or attribute is missing.
 * The steps are logged, with the API key masked in the logged URL.
 */
#include "addon/services/ServiceShopping.h"

#include <string_view>

#include "addon/core/DiagnosticLog.h"
#include "addon/services/OfferElements.h"
#include "platform/config/Config.h"
#include "platform/text/Text.h"
#include "platform/xml/XmlDocument.h"

// The log lines of this service carry the source name of the service module.
#define SHOP_SERVICE_LOG(...) ::vantro::DiagnosticLog::Instance().Write("ShopService", __LINE__, __VA_ARGS__)

namespace vantro {

namespace {

using platform::xml::CXmlDocument;
using platform::xml::CXmlNode;

// Ends where the key's value begins. MaskApiKey looks for the same "?apiKey=", so the key has to
// stay the first parameter under this name.
constexpr std::wstring_view kSearchPath = L"/publisher/3.0/rest/GeneralSearch?apiKey=";
// Ends in the open keyword parameter, so these options come last and the escaped product name
// directly after them.
constexpr std::wstring_view kSearchOptions =
    L"&numItems=1&showProductOffers=true&offerSortType=price&offerSortOrder=asc"
    L"&numOffersPerProduct=100&numAttributes=0&keyword=";
constexpr std::wstring_view kKeyMask = L"********";

// The suffix of the credential names of a country: ".fr", ".uk", ".us", ".au" or ".default".
std::string CredentialSuffix(const std::wstring& country) {
    // The comparison is exact, so "uk" gives ".uk", while "de", "UK" and an empty country all give
    // ".default".
    for (const wchar_t* own : {L"fr", L"uk", L"us", L"au"})
        if (country == own)
            return "." + platform::WideToUtf8(own);
    return ".default";
}

// The key and the tracking id use the same suffix, so a country listed in CredentialSuffix needs a
// configuration entry under both prefixes.
std::wstring ApiKey(const std::wstring& country) {
    return platform::GetConfigValue(std::string(platform::config::kShoppingKeyPrefix) + CredentialSuffix(country));
}

std::wstring TrackingId(const std::wstring& country) {
    return platform::GetConfigValue(std::string(platform::config::kShoppingTrackingPrefix) + CredentialSuffix(country));
}

// The request URL as it may appear in the log: the API key's value masked.
std::wstring MaskApiKey(const std::wstring& url) {
    // Example: "?apiKey=abc&trackingId=7" becomes "?apiKey=********&trackingId=7". The mask has a
    // fixed length, so it does not show how long the key is. A URL without the marker is returned
    // unchanged.
    const std::wstring marker(L"?apiKey=");
    const std::size_t start = url.find(marker);
    if (start == std::wstring::npos)
        return url;
    const std::size_t value = start + marker.size();
    std::size_t end = url.find(L'&', value);
    // A key that is the last parameter runs to the end of the URL, and substr at that position
    // then yields an empty rest.
    if (end == std::wstring::npos)
        end = url.size();
    return url.substr(0, value) + std::wstring(kKeyMask) + url.substr(end);
}

std::optional<CXmlNode> Single(const CXmlNode& node, const char* xpath) {
    return node.SelectSingleNode(xpath);
}

// Sets `field` to the text of the first node matching XPATH; leaves it when nothing matches.
void ReadText(const CXmlNode& node, const char* xpath, std::wstring& field) {
    if (const auto match = Single(node, xpath))
        field = platform::Utf8ToWide(match->Text());
}

// An attribute that is present but empty still overwrites FIELD; only a missing one leaves it.
void ReadAttribute(const CXmlNode& node, const char* name, std::wstring& field) {
    if (const auto value = node.GetAttribute(name))
        field = platform::Utf8ToWide(*value);
}

// Reads a picture: its URL from SOURCE, then width and height from the attributes of PICTURE.
void ReadPicture(const CXmlNode& offer, const char* source, const char* picture, std::wstring& url,
                 std::wstring& width, std::wstring& height) {
    // The picture counts only with a URL: without the source node, width and height are not read
    // either. With a URL but no size attributes, the sizes keep their former values.
    const auto sourceNode = Single(offer, source);
    if (!sourceNode)
        return;
    url = platform::Utf8ToWide(sourceNode->Text());
    if (const auto pictureNode = Single(offer, picture)) {
        ReadAttribute(*pictureNode, "height", height);
        ReadAttribute(*pictureNode, "width", width);
    }
}

} // namespace

// The order of the pieces matters: kSearchPath must be followed by the key and kSearchOptions by
// the keyword. The partner id goes in between as subTrackingId, and the parameter is left out
// altogether when the id is empty.
std::wstring CServiceShopping::BuildRequestUrl(const std::wstring& productName, const std::wstring& country,
                                               const std::wstring& partnerId) {
    std::wstring url = L"http://";
    url += platform::GetConfigValue(platform::config::kShoppingHost);
    url += kSearchPath;
    url += ApiKey(country);
    url += L"&trackingId=";
    url += TrackingId(country);
    if (!partnerId.empty()) {
        url += L"&subTrackingId=";
        url += EscapePartnerId(partnerId);
    }
    url += kSearchOptions;
    url += EscapeQueryValue(productName);
    return url;
}

void CServiceShopping::ParseOffers(const CXmlDocument& document, OfferList& offers) {
    ParseOfferElements(document, "//u:offer", ParseOffer, offers);
}

// The paths are relative to the offer element, so "u:name" is the offer's own name and
// "u:store/u:name" the shop's.
COffer CServiceShopping::ParseOffer(const CXmlNode& node) {
    COffer offer;
    ReadText(node, "u:name", offer.text);
    ReadText(node, "u:store/u:name", offer.shop);
    // The currency is an attribute of the price element, so it is read only when there is a price.
    if (const auto price = Single(node, "u:basePrice")) {
        offer.price = platform::Utf8ToWide(price->Text());
        ReadAttribute(*price, "currency", offer.curr);
    }
    ReadText(node, "u:shippingCost", offer.shipping);
    ReadText(node, "u:offerURL", offer.url);
    ReadText(node, "u:description", offer.description);
    ReadText(node, "u:storeNotes", offer.stockstatus);
    ReadPicture(node, "u:store/u:logo/u:sourceURL", "u:store/u:logo", offer.shoplogo, offer.shoplogoWidth,
                offer.shoplogoHeight);
    ReadPicture(node, "u:imageList/u:image/u:sourceURL", "u:imageList/u:image", offer.logo, offer.logoWidth,
                offer.logoHeight);
    return offer;
}

void CServiceShopping::RetrieveDataProductName(std::wstring productName, std::wstring country,
                                               std::wstring partnerId, OfferList& offers) {
    SHOP_SERVICE_LOG(L"CServiceShopping::RetrieveDataProductName>> started");
    const std::wstring url = BuildRequestUrl(productName, country, partnerId);
    // The URL carries the API key, so it must pass through MaskApiKey before it reaches the log.
    SHOP_SERVICE_LOG(L"CServiceShopping::RetrieveDataProductName>> url: [%s]", MaskApiKey(url));

    CXmlDocument document;
    SHOP_SERVICE_LOG(L"CServiceShopping::RetrieveDataProductName>> IXMLDOMDocument2 create result: [%d]", 0);

    // The outcome is only logged, as -1 for true and 0 for false. The steps below run either way,
    // and ParseOffers empties OFFERS even when no offer is found.
    const bool loaded = document.Load(platform::WideToUtf8(url));
    SHOP_SERVICE_LOG(L"CServiceShopping::RetrieveDataProductName>> offers loaded: [%d]", loaded ? -1 : 0);

    const std::wstring urn = platform::GetConfigValue(platform::config::kShoppingNamespace);
    // Must come before ParseOffers, whose expression "//u:offer" needs the prefix bound.
    document.SetSelectionNamespaces(platform::WideToUtf8(L"xmlns:u='" + urn + L"'"));

    SHOP_SERVICE_LOG(L"CServiceShopping::RetrieveDataProductName>> retrieve offers");
    ParseOffers(document, offers);
    SHOP_SERVICE_LOG(L"CServiceShopping::RetrieveDataProductName>> finished");
}

} // namespace vantro
