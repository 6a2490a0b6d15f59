#include <gtest/gtest.h>

#include <map>
#include <string>

#include "addon/services/ServicePangora.h"
#include "addon/services/ServiceShopping.h"
#include "tests/services/ServiceTestConfig.h"
#include "tests/support/TestEnvironment.h"

namespace vantro {
namespace {

class ServiceUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto config = servicetest::TestConfig("hosts.test");
        config["pangora.host.de"] = "de.test";
        config["pangora.host.uk"] = "uk.test";
        config["pangora.host.it"] = "it.test";
        m_env.WriteConfig(config);
    }
    test::TestEnvironment m_env;
};

const std::wstring kShoppingTail =
    L"&numItems=1&showProductOffers=true&offerSortType=price&offerSortOrder=asc"
    L"&numOffersPerProduct=100&numAttributes=0&keyword=";

TEST_F(ServiceUrlTest, ShoppingCredentialsByCountry) {
    struct Case { std::wstring country, key, tracking; };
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
    EXPECT_EQ(CServiceShopping::BuildRequestUrl(L"tv 40 inch", L"de", L""), head + kShoppingTail + L"tv%2040%20inch");
    // The partner id is taken as it is, unescaped.
    EXPECT_EQ(CServiceShopping::BuildRequestUrl(L"", L"de", L"a b&c"),
              head + L"&subTrackingId=a b&c" + kShoppingTail);
    EXPECT_EQ(CServiceShopping::BuildRequestUrl(std::wstring(400, L' '), L"de", L""), head + kShoppingTail);
}

TEST_F(ServiceUrlTest, PangoraChannelsAndAccounts) {
    struct Case { std::wstring country, base, user, password; };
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
    EXPECT_EQ(CServicePangora::BuildOffersUrl(L"9", L"uk", L"x%y z"),
              L"http://uk.test/livexml/2.2/demo-uk.portal.xml/price-comparison;product-offers?srt=pa&pid=9&rtrack=x%y z");
    EXPECT_EQ(CServicePangora::BuildMerchantLogoUrl(L"123"), L"http://images.test/images/merchants/p/123/90x30.gif");
    EXPECT_EQ(CServicePangora::BuildMerchantLogoUrl(L"a b"), L"http://images.test/images/merchants/p/a b/90x30.gif");
}

} // namespace
} // namespace vantro
