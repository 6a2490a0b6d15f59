/*
 * Compares the request and link URLs built from the test configuration with full expected strings.
 * The fixture writes the configuration before a test builds a URL, with hosts, keys and accounts
 * that differ, so a wrong choice shows in the result. The cases vary the country, the search text
 * and the partner id, and the last test takes one set of partner ids through the URLs of both
 * services and the site links.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "addon/core/BrowserEvents.h"
#include "addon/services/ProductName.h"
#include "addon/services/ServicePangora.h"
#include "addon/services/ServiceShopping.h"
#include "tests/services/ServiceTestConfig.h"
#include "platform/text/Text.h"
#include "tests/support/TestEnvironment.h"

namespace vantro {
namespace {

class ServiceUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = servicetest::TestConfig("hosts.test");
        // TestConfig gives the shopping and pangora hosts one value; these overrides tell the
        // countries apart. TestConfig has no web.host or partner.host, which the demo, deals and
        // first-start links need.
        config["pangora.host.de"] = "de.test";
        config["pangora.host.uk"] = "uk.test";
        config["pangora.host.it"] = "it.test";
        config["web.host"] = "web.test";
        config["partner.host"] = "partner.test";
        m_env.WriteConfig(config);
    }
    test::TestEnvironment m_env;
};

// The fixed parameters that follow the optional partner id; keyword= comes last so that a test can
// append the escaped search text.
const std::wstring kShoppingTail =
    L"&numItems=1&showProductOffers=true&offerSortType=price&offerSortOrder=asc"
    L"&numOffersPerProduct=100&numAttributes=0&keyword=";

TEST_F(ServiceUrlTest, ShoppingCredentialsByCountry) {
    struct Case { std::wstring country, key, tracking; };
    // The country is matched exactly: UK in capitals, a country without a key of its own and the
    // empty one get the default key and tracking id.
    const Case cases[] = {
        {L"fr", L"ffffffff-0000-0000-0000-000000000001", L"1000001"},
        {L"uk", L"aaaaaaaa-0000-0000-0000-000000000002", L"1000002"},
        {L"us", L"bbbbbbbb-0000-0000-0000-000000000003", L"1000003"},
        {L"au", L"cccccccc-0000-0000-0000-000000000004", L"1000004"},
        {L"de", L"dddddddd-0000-0000-0000-000000000000", L"1000000"},
        {L"it", L"dddddddd-0000-0000-0000-000000000000", L"1000000"},
        {L"", L"dddddddd-0000-0000-0000-000000000000", L"1000000"},
        {L"UK", L"dddddddd-0000-0000-0000-000000000000", L"1000000"},
        {L"default", L"dddddddd-0000-0000-0000-000000000000", L"1000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CServiceShopping::BuildRequestUrl(L"kettle", c.country, L"p7"),
                  L"http://hosts.test/publisher/3.0/rest/GeneralSearch?apiKey=" + c.key + L"&trackingId=" +
                      c.tracking + L"&subTrackingId=p7" + kShoppingTail + L"kettle")
            << std::string(c.country.begin(), c.country.end());
    }
}

TEST_F(ServiceUrlTest, ShoppingPartnerIdAndKeywordLast) {
    const std::wstring head =
        L"http://hosts.test/publisher/3.0/rest/GeneralSearch?apiKey=dddddddd-0000-0000-0000-000000000000"
        L"&trackingId=1000000";
    // With no partner id the parameter is left out altogether, not sent empty.
    EXPECT_EQ(CServiceShopping::BuildRequestUrl(L"tv 40 inch", L"de", L""), head + kShoppingTail + L"tv%2040%20inch");
    // An & in the partner id stays, though EscapeQueryValue would make it %26; an empty search
    // text leaves a bare keyword= at the end.
    EXPECT_EQ(CServiceShopping::BuildRequestUrl(L"", L"de", L"a&c"), head + L"&subTrackingId=a&c" + kShoppingTail);
    // 400 blanks would need 400 * 3 = 1200 characters when escaped, past the 1023 that
    // EscapeQueryValue gives, so the search text comes out empty and the URL is still built.
    EXPECT_EQ(CServiceShopping::BuildRequestUrl(std::wstring(400, L' '), L"de", L""), head + kShoppingTail);
}

TEST_F(ServiceUrlTest, PangoraChannelsAndAccounts) {
    struct Case { std::wstring country, base, user, password; };
    // Here uk and it use the demo account and a document named after the country; the other cases,
    // It with a capital included, fall back to the host, document and account of de.
    const Case cases[] = {
        {L"uk", L"http://uk.test/livexml/2.2/demo-uk.portal.xml", L"demoacc", L"Demo1234"},
        {L"it", L"http://it.test/livexml/2.2/demo-it.portal.xml", L"demoacc", L"Demo1234"},
        {L"de", L"http://de.test/livexml/2.2/ownaccnt-de.portal.xml", L"ownaccnt1", L"Own56789"},
        {L"fr", L"http://de.test/livexml/2.2/ownaccnt-de.portal.xml", L"ownaccnt1", L"Own56789"},
        {L"", L"http://de.test/livexml/2.2/ownaccnt-de.portal.xml", L"ownaccnt1", L"Own56789"},
        {L"It", L"http://de.test/livexml/2.2/ownaccnt-de.portal.xml", L"ownaccnt1", L"Own56789"},
    };
    for (const auto& c : cases) {
        const std::string label(c.country.begin(), c.country.end());
        EXPECT_EQ(CServicePangora::BuildQueryUrl(L"a&b", c.country, L"p7"),
                  c.base + L"/query;offer-results;product-results?srt=pa&qry=a%26b&rtrack=p7") << label;
        // An empty partner id drops &rtrack=, while the product id is escaped, its blank becoming
        // %20.
        EXPECT_EQ(CServicePangora::BuildOffersUrl(L"501 x", c.country, L""),
                  c.base + L"/price-comparison;product-offers?srt=pa&pid=501%20x") << label;
        const auto account = CServicePangora::GetCredentials(c.country);
        EXPECT_EQ(account.user, c.user) << label;
        EXPECT_EQ(account.password, c.password) << label;
    }
}

TEST_F(ServiceUrlTest, PangoraPartnerIdAppendedAsStoredAndLogoUrl) {
    EXPECT_EQ(CServicePangora::BuildQueryUrl(L"", L"uk", L""),
              L"http://uk.test/livexml/2.2/demo-uk.portal.xml/query;offer-results;product-results?srt=pa&qry=");
    EXPECT_EQ(CServicePangora::BuildOffersUrl(L"9", L"uk", L"x%y"),
              L"http://uk.test/livexml/2.2/demo-uk.portal.xml/price-comparison;product-offers?srt=pa&pid=9&rtrack=x%y");
    EXPECT_EQ(CServicePangora::BuildMerchantLogoUrl(L"123"), L"http://images.test/images/merchants/p/123/90x30.gif");
    // The merchant id goes into the path as it is, blank included, unlike the product id in a
    // query.
    EXPECT_EQ(CServicePangora::BuildMerchantLogoUrl(L"a b"), L"http://images.test/images/merchants/p/a b/90x30.gif");
}

// Every URL that carries the partner id takes it as it is stored, except for the characters
// that cannot stand in a URL's query: those are percent-encoded, so the request is still sent
// and no parameter after the id is cut off.
TEST_F(ServiceUrlTest, PartnerIdInEveryUrlKeepsWhatAUrlCarries) {
    // This is a looser rule than EscapeQueryValue, which also escapes & = ; , + $ ? and @: in a
    // partner id those stay as stored.
    struct Case { std::wstring partnerId, inUrl; };
    const Case cases[] = {
        {L"p7", L"p7"},
        {L"a b", L"a%20b"},
        {L"a\tb", L"a%09b"},
        {L"top#1", L"top%231"},
        {L"\"<>[\\]^`{|}", L"%22%3c%3e%5b%5c%5d%5e%60%7b%7c%7d"},
        {L"Gr\u00f6\u00dfe\u007f", L"Gr%c3%b6%c3%9fe%7f"},
        // What a URL may carry stays, an escape written into the stored id included.
        {L"a&b=c;d,e+f!$'()*:@/?~-._", L"a&b=c;d,e+f!$'()*:@/?~-._"},
        {L"x%20y%", L"x%20y%"},
    };
    CouponRecord coupon;
    coupon.link_id = L"42";
    for (const auto& c : cases) {
        const std::string label = platform::WideToUtf8(c.partnerId);
        // More parameters follow the id here, so a raw # from top#1 would turn them into a
        // fragment, which is not sent to the server.
        EXPECT_EQ(CServiceShopping::BuildRequestUrl(L"k", L"de", c.partnerId),
                  L"http://hosts.test/publisher/3.0/rest/GeneralSearch?apiKey=dddddddd-0000-0000-0000-000000000000"
                  L"&trackingId=1000000&subTrackingId=" + c.inUrl + kShoppingTail + L"k") << label;
        const std::wstring pangora = L"http://de.test/livexml/2.2/ownaccnt-de.portal.xml";
        EXPECT_EQ(CServicePangora::BuildQueryUrl(L"k", L"de", c.partnerId),
                  pangora + L"/query;offer-results;product-results?srt=pa&qry=k&rtrack=" + c.inUrl) << label;
        EXPECT_EQ(CServicePangora::BuildOffersUrl(L"9", L"de", c.partnerId),
                  pangora + L"/price-comparison;product-offers?srt=pa&pid=9&rtrack=" + c.inUrl) << label;
        EXPECT_EQ(BuildDemoUrl(c.partnerId), L"http://web.test/demo/?fid=" + c.inUrl) << label;
        // storeid is the coupon's link_id, the one field set above, and the partner id goes by
        // partnerid here rather than fid.
        EXPECT_EQ(BuildDealsUrl(coupon, c.partnerId), L"http://web.test/deals/?storeid=42&partnerid=" + c.inUrl)
            << label;
        // The first argument becomes a path segment ahead of /ie/, and the partner id follows in
        // the query.
        EXPECT_EQ(BuildFirstStartUrl(L"h1", c.partnerId), L"http://partner.test/zelko/start/h1/ie/?fid=" + c.inUrl)
            << label;
    }
}

} // namespace
} // namespace vantro
