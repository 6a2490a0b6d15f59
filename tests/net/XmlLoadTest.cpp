// The XML document loading the price service's answers from the development server:
// with the account's credentials, read with XPath and the service's namespace; refused when the
// account is wrong, the answer too large or a document type in it.
#include "platform/xml/XmlDocument.h"

#include <gtest/gtest.h>

#include "tests/net/DevServer.h"

namespace {

using platform::xml::CXmlDocument;
using platform::xml::LoadOptions;
using vantro::test::DevServerTest;
using vantro::test::kPriceNamespace;
using vantro::test::kPricePassword;
using vantro::test::kPriceUser;

// Both helpers give what the loads below share: the price account, and a query address under the
// server that the base class's Url points at.
class XmlLoad : public DevServerTest {
protected:
    // The user stays the same and only the password changes, so a case can fail on the password
    // alone. The other options, maxBytes among them, keep their defaults.
    static LoadOptions Account(const char* password = kPricePassword)
    {
        LoadOptions options;
        options.user = kPriceUser;
        options.password = password;
        return options;
    }
    // The words go into the address unchanged, so the caller escapes them: a blank is passed as
    // %20.
    std::string Query(const std::string& words) const
    {
        return Url("/livexml/2.2/demo-uk.portal.xml/query;offer-results;product-results?qry=" + words + "&srt=pa");
    }
};

TEST_F(XmlLoad, PriceServiceAnswerWithCredentialsAndNamespace)
{
    CXmlDocument doc;
    // XPath 1.0 matches an unprefixed name only in no namespace, so p has to be bound before a
    // path can name the service's elements.
    ASSERT_TRUE(doc.SetSelectionNamespaces(std::string("xmlns:p='") + kPriceNamespace + "'"));
    ASSERT_TRUE(doc.Load(Query("Blue%20Kettle"), Account())) << doc.LoadError();
    EXPECT_EQ(doc.HttpStatus(), 200);
    EXPECT_TRUE(doc.SelectNodes("//offer").empty()) << "the answer's elements are in the service's namespace";
    const auto product = doc.SelectSingleNode("/p:livexml/p:query/p:product-results/p:product");
    ASSERT_TRUE(product);
    EXPECT_EQ(product->GetAttribute("pid"), "501");
    // A path without a leading slash starts at the node it is called on, here the product, and the
    // document's binding of p holds there too.
    EXPECT_EQ(product->SelectSingleNode("p:label")->Text(), "Blue Kettle XL 2000");
    const auto offers = doc.SelectNodes("//p:offer-results/p:offer");
    // An assertion, not an expectation, because the indexes 0 to 2 below need three offers.
    ASSERT_EQ(offers.size(), 3u);
    // Cheapest first.
    const auto price = offers[0].SelectSingleNode("p:price");
    ASSERT_TRUE(price);
    EXPECT_EQ(price->Text(), "39.00");
    EXPECT_EQ(price->GetAttribute("cur"), "EUR");
    EXPECT_EQ(offers[0].SelectSingleNode("p:merchant")->GetAttribute("mid"), "1203");
    EXPECT_EQ(offers[0].SelectSingleNode("p:merchant/p:label")->Text(), "Second Chance Goods");
    EXPECT_EQ(offers[1].SelectSingleNode("p:price")->Text(), "44.50");
    EXPECT_EQ(offers[2].SelectSingleNode("p:price")->Text(), "46.99");
    // An empty attribute is there, and empty.
    EXPECT_EQ(offers[1].SelectSingleNode("p:merchant/p:charge")->GetAttribute("price"), "");
    EXPECT_EQ(offers[0].Name(), "offer");
}

TEST_F(XmlLoad, WrongOrMissingCredentialsAreRefused)
{
    LoadOptions none;
    const LoadOptions cases[] = {Account("wrong"), Account(""), none};
    for (const LoadOptions& options : cases) {
        // A new document for each set of options, so no status or node is left over from the case
        // before.
        CXmlDocument doc;
        EXPECT_FALSE(doc.Load(Query("Kettle"), options)) << "password '" << options.password << "'";
        EXPECT_EQ(doc.HttpStatus(), 401);
        EXPECT_FALSE(doc.IsLoaded());
        EXPECT_TRUE(doc.SelectNodes("//*").empty());
    }
}

TEST_F(XmlLoad, AnswersThatAreNotLoaded)
{
    LoadOptions small;
    // Well below the size of /big.xml, whose text alone is 5000 characters, as the last check of
    // this test shows.
    small.maxBytes = 1500;
    struct Case {
        const char* path;
        LoadOptions options;
        long status;
        const char* error;  // part of the reason given
    };
    const Case cases[] = {
        {"/big.xml", small, 200, "size cap"},
        {"/bomb.xml", {}, 200, ""},  // the parser or the type check refuses it
        {"/no-such-file.xml", {}, 404, "404"},
    };
    for (const Case& c : cases) {
        CXmlDocument doc;
        EXPECT_FALSE(doc.Load(Url(c.path), c.options)) << c.path;
        // The status is the server's even when the load fails: 200 for the two answers turned down
        // after the server sent them, 404 for the missing one.
        EXPECT_EQ(doc.HttpStatus(), c.status) << c.path;
        EXPECT_NE(doc.LoadError().find(c.error), std::string::npos) << c.path << ": " << doc.LoadError();
        EXPECT_TRUE(doc.SelectNodes("//*").empty()) << c.path;
    }
    // The same large answer within a larger cap.
    CXmlDocument doc;
    EXPECT_TRUE(doc.Load(Url("/big.xml"))) << doc.LoadError();
    EXPECT_EQ(doc.SelectSingleNode("/a")->Text().size(), 5000u);
}

TEST_F(XmlLoad, NoAnswerFromOtherSchemesOrNobody)
{
    for (const char* url : {"http://127.0.0.1:1/x", "file:///C:/windows/win.ini", "ftp://127.0.0.1/x"}) {
        CXmlDocument doc;
        EXPECT_FALSE(doc.Load(url)) << url;
        // Zero means that no HTTP status was received. LoadError still has to hold a reason, since
        // the status gives none.
        EXPECT_EQ(doc.HttpStatus(), 0) << url;
        EXPECT_FALSE(doc.LoadError().empty()) << url;
    }
}

} // namespace
