/*
 * Finds a product by name and fetches its offers in two HTTP requests to the same channel. The
 * first answer yields the pid of its first product, and that id goes into the second request,
 * whose offer elements become COffer records. Country picks host, document and account alike, so
 * it has to be passed unchanged through both steps. Request binds the prefix "l" that the XPath
 * expressions here rely on.
 */
#include "addon/services/ServicePangora.h"

#include <string_view>

#include "addon/services/OfferElements.h"
#include "platform/config/Config.h"
#include "platform/text/Text.h"
#include "platform/xml/XmlDocument.h"

namespace vantro {

namespace {

using platform::xml::CXmlDocument;
using platform::xml::CXmlNode;

// Both paths already hold the "?" and end in an open parameter, so the escaped value must follow
// directly and anything further is joined with "&".
constexpr std::wstring_view kQueryPath = L"/query;offer-results;product-results?srt=pa&qry=";
constexpr std::wstring_view kOffersPath = L"/price-comparison;product-offers?srt=pa&pid=";

// Has to name the same countries as the branches in ChannelBaseUrl; otherwise a request would go
// to one channel with the account of another.
bool UsesDemoChannel(const std::wstring& country) { return country == L"uk" || country == L"it"; }

std::wstring ChannelBaseUrl(const std::wstring& country) {
    namespace config = platform::config;
    std::wstring host;
    std::wstring document;
    if (country == L"uk") {
        host = platform::GetConfigValue(config::kPangoraHostUk);
        document = L"demo-uk.portal.xml";
    } else if (country == L"it") {
        host = platform::GetConfigValue(config::kPangoraHostIt);
        document = L"demo-it.portal.xml";
    } else {
        host = platform::GetConfigValue(config::kPangoraHostDe);
        document = platform::GetConfigValue(config::kPangoraGermanDocument);
    }
    return L"http://" + host + L"/livexml/2.2/" + document;
}

// Expects a URL that already has its query part, because it appends with "&"; an empty partner id
// leaves the URL as it was.
std::wstring WithPartner(std::wstring url, const std::wstring& partnerId) {
    if (!partnerId.empty())
        url += L"&rtrack=" + EscapePartnerId(partnerId);
    return url;
}

// One GET with the country's account; the status of the answer does not matter, only whether
// it is an XML document.
CXmlDocument Request(const std::wstring& url, const std::wstring& country) {
    const CServicePangora::Credentials account = CServicePangora::GetCredentials(country);
    platform::xml::LoadOptions options;
    options.user = platform::WideToUtf8(account.user);
    options.password = platform::WideToUtf8(account.password);
    options.failOnHttpError = false;
    CXmlDocument document;
    // Without this binding, "l:" in the later selections would have no namespace to stand for.
    document.SetSelectionNamespaces(platform::WideToUtf8(
        L"xmlns:l='" + platform::GetConfigValue(platform::config::kPangoraNamespace) + L"'"));
    // Whether loading worked is not passed on: callers judge the answer by the nodes they find in
    // it.
    document.Load(platform::WideToUtf8(url), options);
    return document;
}

} // namespace

std::wstring CServicePangora::BuildQueryUrl(const std::wstring& productName, const std::wstring& country,
                                            const std::wstring& partnerId) {
    // For "uk" and the name "tv" without a partner, the URL ends in
    // demo-uk.portal.xml/query;offer-results;product-results?srt=pa&qry=tv.
    return WithPartner(ChannelBaseUrl(country) + std::wstring(kQueryPath) + EscapeQueryValue(productName),
                       partnerId);
}

std::wstring CServicePangora::BuildOffersUrl(const std::wstring& productId, const std::wstring& country,
                                             const std::wstring& partnerId) {
    return WithPartner(ChannelBaseUrl(country) + std::wstring(kOffersPath) + EscapeQueryValue(productId),
                       partnerId);
}

CServicePangora::Credentials CServicePangora::GetCredentials(const std::wstring& country) {
    namespace config = platform::config;
    if (UsesDemoChannel(country))
        return {platform::GetConfigValue(config::kPangoraDemoUser), platform::GetConfigValue(config::kPangoraDemoPassword)};
    return {platform::GetConfigValue(config::kPangoraOwnUser), platform::GetConfigValue(config::kPangoraOwnPassword)};
}

// The id goes into the path as it stands: "123" gives /images/merchants/p/123/90x30.gif on the
// image host.
std::wstring CServicePangora::BuildMerchantLogoUrl(const std::wstring& merchantId) {
    return L"http://" + platform::GetConfigValue(platform::config::kPangoraImageHost) + L"/images/merchants/p/" +
           merchantId + L"/90x30.gif";
}

// Each part is optional: a missing element or attribute leaves its field as COffer set it up, and
// the offer is still returned.
COffer CServicePangora::ParseOffer(const CXmlNode& node) {
    COffer offer;
    if (const auto label = node.SelectSingleNode("l:label"))
        offer.text = platform::Utf8ToWide(label->Text());
    // The logo depends on the merchant's label as well as on its "mid", so a merchant without a
    // label gets neither name nor logo.
    if (const auto merchantLabel = node.SelectSingleNode("l:merchant/l:label")) {
        offer.shop = platform::Utf8ToWide(merchantLabel->Text());
        if (const auto merchant = node.SelectSingleNode("l:merchant")) {
            if (const auto mid = merchant->GetAttribute("mid"))
                offer.shoplogo = BuildMerchantLogoUrl(platform::Utf8ToWide(*mid));
        }
    }
    if (const auto price = node.SelectSingleNode("l:price")) {
        offer.price = platform::Utf8ToWide(price->Text());
        if (const auto cur = price->GetAttribute("cur"))
            offer.curr = platform::Utf8ToWide(*cur);
        // Shipping comes from the charge's "price" attribute, not its text, and is read only for
        // an offer that has a price of its own.
        if (const auto charge = node.SelectSingleNode("l:merchant/l:charge")) {
            if (const auto shipping = charge->GetAttribute("price"))
                offer.shipping = platform::Utf8ToWide(*shipping);
        }
    }
    if (const auto url = node.SelectSingleNode("l:url"))
        offer.url = platform::Utf8ToWide(url->Text());
    return offer;
}

void CServicePangora::ParseOffers(const CXmlDocument& document, OfferList& offers) {
    ParseOfferElements(document, "//l:product-offers//l:offer", ParseOffer, offers);
}

void CServicePangora::RetrieveProductOffers(const std::wstring& productId, const std::wstring& country,
                                            const std::wstring& partnerId, OfferList& offers) {
    // Emptied before the request, so that no earlier offers remain if the request throws.
    offers.clear();
    ParseOffers(Request(BuildOffersUrl(productId, country, partnerId), country), offers);
}

// When the search gives no product, or one without a pid, the method returns before the second
// request and leaves OFFERS as the caller passed it.
void CServicePangora::RetrieveDataProductName(std::wstring productName, std::wstring country,
                                              std::wstring partnerId, OfferList& offers) {
    const CXmlDocument search = Request(BuildQueryUrl(productName, country, partnerId), country);
    const auto product = search.SelectSingleNode("//l:product");
    if (!product)
        return;
    const auto productId = product->GetAttribute("pid");
    if (!productId)
        return;
    RetrieveProductOffers(platform::Utf8ToWide(*productId), country, partnerId, offers);
}

} // namespace vantro
