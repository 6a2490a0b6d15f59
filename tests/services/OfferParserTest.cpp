/*
 * Checks how service answers in XML become COffer values. A test loads an answer into a
 * CXmlDocument, binds the prefix used for selecting, hands the document to ParseOffers or a single
 * node to ParseOffer, and compares the result with what it expects. Offers built by hand start
 * from COffer's initial values and set just the fields the answer should give, so a field left
 * alone is an expectation too.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "addon/services/ServicePangora.h"
#include "addon/services/ServiceShopping.h"
#include "platform/xml/XmlDocument.h"
#include "tests/services/ServiceTestConfig.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

namespace vantro {
namespace {

using platform::xml::CXmlDocument;

std::string Fixture(const std::string& name) {
    const char* source = std::getenv("VANTRO_SOURCE_DIR");
    return test::ReadFile(std::filesystem::path(source ? source : ".") / "tests/services/fixtures" / name);
}

// Uses EXPECT, not ASSERT, because gtest's ASSERT macros return without a value and so do not fit
// in a function that returns the document.
CXmlDocument Document(const std::string& text, const char* namespaces) {
    CXmlDocument doc;
    EXPECT_TRUE(doc.LoadXml(text));
    EXPECT_TRUE(doc.SetSelectionNamespaces(namespaces));
    return doc;
}

// XPath 1.0 has no default namespace, so elements that an answer puts under a bare xmlns are
// reached through a prefix bound to the same URI. Both URIs equal those in TestConfig.
constexpr const char* kShoppingNs = "xmlns:u='urn:types.test.shopping'";
constexpr const char* kPangoraNs = "xmlns:l='http://test.pangora/livexml/2.2'";

TEST(ShoppingParserTest, EveryOfferInDocumentOrderWithItsFields) {
    OfferList offers(2);  // replaced, not appended to
    CServiceShopping::ParseOffers(Document(Fixture("shopping-answer.xml"), kShoppingNs), offers);
    ASSERT_EQ(offers.size(), 4u);

    COffer full;
    full.text = L" Blue Kettle XL 2000 & filter ";
    full.shop = L"Shop A";
    full.price = L"19.90";
    full.shipping = L"4.95";
    full.curr = L"GBP";
    full.url = L"http://shop-a.test/kettle?id=1&src=x";
    full.description = L"Stainless steel, 1.7 l";
    full.stockstatus = L"In stock";
    full.logo = L"http://img.test/a1.jpg";  // the first image only
    full.logoWidth = L"120";
    full.logoHeight = L"100";
    full.shoplogo = L"http://logo.test/a.gif";
    full.shoplogoWidth = L"88";
    full.shoplogoHeight = L"31";
    EXPECT_EQ(offers[0], full);

    // No currency attribute, an empty shipping element, a logo without sizes.
    COffer second;
    second.text = L"Kettle without extras";
    second.shop = L"Shop B";
    second.price = L"21.00";
    // The empty element replaces the initial 0.0 with an empty text; without this line the
    // expected offer would still hold 0.0.
    second.shipping = L"";
    second.url = L"http://shop-b.test/k";
    second.shoplogo = L"http://logo.test/b.gif";
    EXPECT_EQ(offers[1], second);

    // Logo sizes without a logo URL are not read; an empty image URL still counts.
    COffer third;
    third.logoHeight = L"5";
    EXPECT_EQ(offers[2], third);

    EXPECT_EQ(offers[3].text, L"Gr\u00f6\u00dfe 10\u20ac");
    EXPECT_EQ(offers[3].shipping, L"0.0");
    EXPECT_EQ(offers[3].curr, L"EUR");
}

TEST(ShoppingParserTest, OffersOfSeveralProductsInDocumentOrder) {
    const char* answer = R"(<GeneralSearchResponse xmlns="urn:types.test.shopping"><items>
        <product><offers><offer><name>p1 a</name></offer><offer><name>p1 b</name></offer></offers></product>
        <product><offers><offer><name>p2 a</name><shippingCost>1</shippingCost></offer></offers></product>
      </items></GeneralSearchResponse>)";
    OfferList offers;
    CServiceShopping::ParseOffers(Document(answer, kShoppingNs), offers);
    // The products hold two offers and one, and the list is flat: index 2 is the first offer of
    // the second product.
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].text, L"p1 a");
    EXPECT_EQ(offers[1].text, L"p1 b");
    EXPECT_EQ(offers[2].text, L"p2 a");
    EXPECT_EQ(offers[2].shipping, L"1");
}

TEST(ShoppingParserTest, EmptiesTheListForAnswersWithoutOffersOrNotLoaded) {
    // Old entries go in ahead of each parse, since a list that began empty would pass even if
    // ParseOffers left it untouched.
    OfferList offers(3);
    CServiceShopping::ParseOffers(Document("<GeneralSearchResponse xmlns='urn:types.test.shopping'/>", kShoppingNs), offers);
    EXPECT_TRUE(offers.empty());

    offers.resize(3);
    CXmlDocument notLoaded;
    // The load fails and no selection namespaces are set either; ParseOffers must still clear the
    // list when given such a document.
    EXPECT_FALSE(notLoaded.LoadXml("<html>not xml"));
    CServiceShopping::ParseOffers(notLoaded, offers);
    EXPECT_TRUE(offers.empty());

    // Offers under another namespace are not the service's.
    offers.resize(3);
    // The same file gave four offers in the first test, so the changed URI alone empties the
    // result.
    CServiceShopping::ParseOffers(Document(Fixture("shopping-answer.xml"), "xmlns:u='urn:other'"), offers);
    EXPECT_TRUE(offers.empty());
}

// An answer whose texts, references expanded, run past the size cap ends with the last offer
// read in full: here the second of three offers names a 10,000-character entity 500 times.
TEST(OfferParsersTest, AnAnswerPastItsSizeCapEndsWithTheLastWholeOffer) {
    std::string refs;
    for (int i = 0; i < 500; ++i)
        refs += "&big;";
    // The references are 500 * 5 = 2,500 characters as written but 500 * 10,000 = 5,000,000 once
    // expanded, so the cap has to count expanded text. The DOCTYPE names r, the root of both
    // answers.
    const std::string dtd = "<?xml version='1.0'?><!DOCTYPE r [<!ENTITY big '" + std::string(10000, 'x') + "'>]>";
    struct Case {
        const char* label;
        const char* namespaces;
        std::string answer;
        void (*parse)(const CXmlDocument&, OfferList&);
    };
    const std::string shopping = "<r xmlns='urn:types.test.shopping'><offer><name>one</name></offer><offer><name>" +
                                 refs + "</name></offer><offer><name>three</name></offer></r>";
    const std::string pangora = "<r xmlns='http://test.pangora/livexml/2.2'><product-offers><offer><label>one</label>"
                                "</offer><offer><label>" + refs + "</label></offer><offer><label>three</label></offer>"
                                "</product-offers></r>";
    const Case cases[] = {
        {"shopping", kShoppingNs, shopping, &CServiceShopping::ParseOffers},
        {"pangora", kPangoraNs, pangora, &CServicePangora::ParseOffers},
    };
    for (const auto& c : cases) {
        OfferList offers(2);
        c.parse(Document(dtd + c.answer, c.namespaces), offers);
        // Document has already checked that LoadXml succeeds, so the cut shows in the list alone:
        // the second offer is dropped whole, not kept with a shortened label, and the small third
        // one is not taken up after it.
        ASSERT_EQ(offers.size(), 1u) << c.label;
        EXPECT_EQ(offers[0].text, L"one") << c.label;
    }
}

class PangoraParserTest : public ::testing::Test {
protected:
    // Logo URLs are built with the image host from the configuration, images.test here, so it must
    // be written before a node is parsed.
    void SetUp() override { m_env.WriteConfig(servicetest::TestConfig()); }
    test::TestEnvironment m_env;
};

TEST_F(PangoraParserTest, OffersBelowProductOffersWithTheirFields) {
    const CXmlDocument doc = Document(Fixture("pangora-offers.xml"), kPangoraNs);
    const auto nodes = doc.SelectNodes("//l:product-offers//l:offer");
    ASSERT_EQ(nodes.size(), 4u);

    COffer first;
    first.text = L"Blue Kettle";
    first.shop = L"Shop C";
    first.price = L"18.50";
    first.curr = L"EUR";
    first.shipping = L"3.90";
    first.url = L"http://shop-c.test/k?a=1&b=2";
    first.shoplogo = L"http://images.test/images/merchants/p/123/90x30.gif";
    EXPECT_EQ(CServicePangora::ParseOffer(nodes[0]), first);

    // No merchant label: neither shop nor logo, but the charge still counts.
    COffer second;
    second.text = L"Kettle, no merchant label";
    second.price = L"19.00";
    second.curr = L"EUR";
    // 0.00 differs from the initial 0.0, which shows that the charge was read.
    second.shipping = L"0.00";
    EXPECT_EQ(CServicePangora::ParseOffer(nodes[1]), second);

    // A charge without a price leaves shipping at its initial value.
    COffer third;
    third.text = L"Charge without price";
    third.shop = L"Shop E";
    third.shoplogo = L"http://images.test/images/merchants/p/125/90x30.gif";
    EXPECT_EQ(CServicePangora::ParseOffer(nodes[2]), third);

    // No "cur", no "mid", a charge without its "price" attribute.
    COffer fourth;
    fourth.price = L"20.00";
    // The label still gives the shop, but without an id there is no logo URL, and shipping stays
    // at 0.0.
    fourth.shop = L"Shop F";
    EXPECT_EQ(CServicePangora::ParseOffer(nodes[3]), fourth);
}

} // namespace
} // namespace vantro
