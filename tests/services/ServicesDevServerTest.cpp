// Both price services against vantro-devserver on 127.0.0.1, answering from the fixture of
// tests/services/fixtures/devserver-offers.json.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "addon/core/DiagnosticLog.h"
#include "addon/services/Offer.h"
#include "addon/services/ServicePangora.h"
#include "addon/services/ServiceShopping.h"
#include "tests/services/ServiceTestConfig.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

namespace vantro {
namespace {

// Runs both price services against a local server process and checks the offers they return, the
// requests the server logged and what a failure leaves in the list. SetUp starts the server with
// its offers and its own configuration, then WriteConfig gives the add-on the matching one. Tests
// provoke failures by setting a fault on a path or by rewriting the add-on's configuration alone.
// Targets cuts the request log down to paths and queries. A list that starts with Placeholder's
// entry shows whether a call replaced, emptied or left it.
std::filesystem::path FixtureFile(const std::string& name) {
    const char* source = std::getenv("VANTRO_SOURCE_DIR");
    // Without VANTRO_SOURCE_DIR the path is relative, so the tests then have to be run from the
    // top of the source tree.
    return std::filesystem::path(source ? source : ".") / "tests/services/fixtures" / name;
}

// Server and add-on each read a configuration file of their own. Both are filled from the same
// TestConfig values, so they agree until a test calls WriteConfig with others.
class ServicesDevServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server checks keys and accounts against a configuration of its own, so a test
        // can give the add-on other ones.
        const auto serverConfig = m_env.root() / "devserver.conf";
        // The server gets the path of devserver.conf before that file is written: the content
        // needs the port, which is known only once the server has been started.
        m_server = std::make_unique<test::DevServerProcess>(
            m_env.root(), std::vector<std::string>{"--set", "priceoffers=" + FixtureFile("devserver-offers.json").string(),
                                                   "--set", "priceconfig=" + serverConfig.string()});
        m_host = "127.0.0.1:" + std::to_string(m_server->port());
        std::string text;
        for (const auto& [name, value] : servicetest::TestConfig(m_host))
            text += name + "=" + value + "\n";
        test::WriteFile(serverConfig, text);
        WriteConfig(servicetest::TestConfig(m_host));
        // Each test starts with an empty request log, so it can compare the whole of Targets with
        // what it expects.
        m_server->ClearRequests();
    }

    // The configuration is read again when its size or time changed, and two writes may fall
    // into the same clock tick: every write has a comment line of a new length.
    void WriteConfig(const std::map<std::string, std::string>& values) {
        // The counter is raised first, so the first write starts with "#-" and the second with
        // "#--". Swapping a key for another of equal length would otherwise leave the file size
        // unchanged.
        std::string text = "#" + std::string(++m_writes, '-') + "\n";
        for (const auto& [name, value] : values)
            text += name + "=" + value + "\n";
        test::WriteFile(m_env.configFile(), text);
    }

    // The paths and queries the server saw, without method and status.
    std::vector<std::string> Targets() const {
        // A log line is method, target and status with blanks between. In "GET /a?b=c 200" the
        // blanks are at 3 and 10, so the 6 characters from position 4 are taken: "/a?b=c".
        // Searching from both ends relies on the line having two blanks.
        std::vector<std::string> targets;
        for (const std::string& line : m_server->Requests()) {
            const auto first = line.find(' ');
            const auto last = line.rfind(' ');
            targets.push_back(line.substr(first + 1, last - first - 1));
        }
        return targets;
    }

    // Keeps the order of the list, so one comparison checks the count, the order and the identity
    // of the offers.
    static std::vector<std::wstring> Texts(const OfferList& offers) {
        std::vector<std::wstring> texts;
        for (const COffer& o : offers)
            texts.push_back(o.text);
        return texts;
    }

    // The text matches none of the offers the tests expect, so finding it afterwards means the
    // call did not touch the list.
    static OfferList Placeholder() {
        COffer o;
        o.text = L"left from before";
        return {o};
    }

    // Declared before the server, and so destroyed after it: the server process works with files
    // under this environment's root.
    test::TestEnvironment m_env;
    std::unique_ptr<test::DevServerProcess> m_server;
    std::string m_host;
    // Number of configuration writes so far, which is also the length of the dash line in the
    // latest one.
    std::size_t m_writes = 0;
};

// The complete target for the keyword "blue kettle xl 2000", country uk and partner id p7. The log
// test uses it again with the key masked, so a change to the request's parameters or their order
// shows up in both tests.
const char* const kShoppingQuery =
    "/publisher/3.0/rest/GeneralSearch?apiKey=aaaaaaaa-0000-0000-0000-000000000002&trackingId=1000002"
    "&subTrackingId=p7&numItems=1&showProductOffers=true&offerSortType=price&offerSortOrder=asc"
    "&numOffersPerProduct=100&numAttributes=0&keyword=blue%20kettle%20xl%202000";

TEST_F(ServicesDevServerTest, ShoppingOffersInResponseOrderFromTheExactRequest) {
    // The list is not empty at the start; the five texts expected below do not include the old
    // one, so a successful call replaces the content.
    OfferList offers = Placeholder();
    CServiceShopping().RetrieveDataProductName(L"blue kettle xl 2000", L"uk", L"p7", offers);
    // Sorted by price by the service; equal prices keep the fixture's order.
    EXPECT_EQ(Texts(offers), (std::vector<std::wstring>{L"refurbished", L"bargain", L"corner a", L"corner b", L"world"}));
    // Stops the test here if the count is wrong, because the lines below index into the list.
    ASSERT_EQ(offers.size(), 5u);
    EXPECT_EQ(offers[0].shop, L"Second Chance");
    EXPECT_EQ(offers[0].price, L"39.00");
    EXPECT_EQ(offers[0].curr, L"EUR");
    EXPECT_EQ(offers[0].shipping, L"5.90");
    EXPECT_EQ(offers[0].url, L"http://second.test/item?id=1&ref=x");
    EXPECT_EQ(offers[0].logo, L"http://img.test/p.jpg");
    EXPECT_EQ(offers[0].logoWidth, L"100");
    EXPECT_EQ(offers[0].shoplogo, L"http://img.test/s.gif");
    EXPECT_EQ(offers[0].shoplogoHeight, L"31");
    EXPECT_EQ(offers[1].shipping, L"");     // empty shipping element
    EXPECT_EQ(offers[2].shipping, L"0.0");  // none at all
    // Comparing the whole list also proves that a single request was sent.
    EXPECT_EQ(Targets(), std::vector<std::string>{kShoppingQuery});
}

// A partner id with a blank, a tab or a "#" still gives a request that goes out whole, with
// the keyword after it, to both services.
TEST_F(ServicesDevServerTest, PartnerIdsThatCannotStandInAUrlStillReachTheServer) {
    struct Case { std::wstring service, partnerId; std::string encoded; };
    // The encoded column is the percent form of the character's code: a blank is 20, a tab 09 and
    // "#" 23 in hexadecimal. A bare "#" would start the URL's fragment and cut off the keyword
    // that comes after it.
    const Case cases[] = {
        {L"shopping", L"p 7", "p%207"},
        {L"shopping", L"p\t7", "p%097"},
        {L"shopping", L"p#7", "p%237"},
        {L"pangora", L"p 7#x", "p%207%23x"},
    };
    for (const auto& c : cases) {
        // Narrowing character by character is enough here, since the service names are plain
        // ASCII.
        const std::string label = std::string(c.service.begin(), c.service.end()) + " " + c.encoded;
        // Without this, targets[0] would still be the request of the first case.
        m_server->ClearRequests();
        OfferList offers;
        RetrieveOffers(c.service, L"blue kettle xl 2000", L"uk", c.partnerId, offers);
        EXPECT_EQ(offers.size(), 5u) << label;
        const auto targets = Targets();
        ASSERT_FALSE(targets.empty()) << label;
        // The two services carry the partner id under different parameter names.
        const std::string parameter = c.service == L"pangora" ? "&rtrack=" : "&subTrackingId=";
        // For pangora the first target is the product search, which comes before the request for
        // offers.
        EXPECT_NE(targets[0].find(parameter + c.encoded), std::string::npos) << label << " " << targets[0];
        EXPECT_NE(targets[0].find("blue%20kettle%20xl%202000"), std::string::npos) << label << " " << targets[0];
    }
}

TEST_F(ServicesDevServerTest, ShoppingFailuresLeaveAnEmptyList) {
    struct Case { const char* what; std::string fault; };
    const Case cases[] = {
        {"error status", "status:500"},
        {"not XML", "empty"},
    };
    // Each pass starts from a fresh placeholder, so an empty list afterwards shows that the failed
    // call itself removed the old entry.
    for (const auto& c : cases) {
        m_server->SetFault("/publisher/3.0/rest/GeneralSearch", c.fault);
        OfferList offers = Placeholder();
        CServiceShopping().RetrieveDataProductName(L"blue kettle xl 2000", L"uk", L"", offers);
        EXPECT_TRUE(offers.empty()) << c.what;
    }
    m_server->SetFault("/publisher/3.0/rest/GeneralSearch", "");

    // A key the service does not know.
    auto config = servicetest::TestConfig(m_host);
    // Only the add-on's configuration changes. The server goes on checking against devserver.conf,
    // which still has the accepted key, so the two no longer match.
    config["shopping.apikey.uk"] = "eeeeeeee-0000-0000-0000-000000000000";
    WriteConfig(config);
    OfferList offers = Placeholder();
    CServiceShopping().RetrieveDataProductName(L"blue kettle xl 2000", L"uk", L"", offers);
    EXPECT_TRUE(offers.empty());

    // Nothing found.
    WriteConfig(servicetest::TestConfig(m_host));
    // The accepted key is back in place, so the empty result now comes from the keyword alone.
    offers = Placeholder();
    CServiceShopping().RetrieveDataProductName(L"no such thing", L"uk", L"", offers);
    EXPECT_TRUE(offers.empty());

    // Nobody listening.
    test::ClosedPort closed;
    // Only the add-on is pointed at the closed port; the dev server keeps running but is no longer
    // the host being asked.
    WriteConfig(servicetest::TestConfig(closed.hostPort()));
    offers = Placeholder();
    CServiceShopping().RetrieveDataProductName(L"blue kettle xl 2000", L"uk", L"", offers);
    EXPECT_TRUE(offers.empty());
}

TEST_F(ServicesDevServerTest, ShoppingLogsItsStepsWithoutTheApiKey) {
    test::TempDir dir;
    const auto logFile = dir / "vantro.log";
    // The log is one instance for the whole process. Level, path and debug output are therefore
    // set back before the checks, as a failing ASSERT leaves the test at once.
    DiagnosticLog& log = DiagnosticLog::Instance();
    log.SetDebugOutput([](const std::wstring&) {});
    log.SetPath(logFile.wstring());
    log.SetLevel(DiagnosticLog::kLevelSource);
    OfferList offers;
    // The first call succeeds and the second, sent to a closed port, fails. Both write the same
    // number of messages, which the indexes below depend on.
    CServiceShopping().RetrieveDataProductName(L"blue kettle xl 2000", L"uk", L"p7", offers);
    test::ClosedPort closed;
    WriteConfig(servicetest::TestConfig(closed.hostPort()));
    CServiceShopping().RetrieveDataProductName(L"x", L"uk", L"", offers);
    log.SetLevel(DiagnosticLog::kLevelOff);
    log.SetPath(L"");
    log.SetDebugOutput({});

    const std::string text = test::ReadFile(logFile);
    EXPECT_EQ(text.find("aaaaaaaa-0000-0000-0000-000000000002"), std::string::npos) << text;
    std::vector<std::string> messages;
    std::size_t start = 0;
    // Every line is expected to end in CR LF, and start moves past both characters. The loop ends
    // when start reaches the size of the text.
    while (start < text.size()) {
        std::size_t end = text.find("\r\n", start);
        const std::string line = text.substr(start, end - start);
        EXPECT_NE(line.find("\tShopService, "), std::string::npos) << line;
        // The message is the last tab-separated field, so this works as long as the message has no
        // tab of its own.
        messages.push_back(line.substr(line.rfind('\t') + 1));
        start = end + 2;
    }
    std::string masked = kShoppingQuery;
    // The key is 36 characters long (8, 4, 4, 4 and 12 with four dashes) and is logged as eight
    // stars, so its length is not shown either.
    masked.replace(masked.find("aaaaaaaa"), 36, "********");
    const std::string p = "CServiceShopping::RetrieveDataProductName>> ";
    const std::vector<std::string> expected = {
        p + "started", p + "url: [http://" + m_host + masked + "]", p + "IXMLDOMDocument2 create result: [0]",
        p + "offers loaded: [-1]", p + "retrieve offers", p + "finished",
    };
    // Two calls with six messages each: the first call fills 0 to 5, the second 6 to 11.
    ASSERT_EQ(messages.size(), 12u);
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 6), expected);
    // Index 9 is the fourth message of the second call, 6 + 3. The load result is -1 for success
    // and 0 for failure, like COM's VARIANT_TRUE and VARIANT_FALSE.
    EXPECT_EQ(messages[9], p + "offers loaded: [0]");
}

// The document name differs by account and country. The tests append the request part to it, such
// as "/price-comparison;product-offers".
std::string PangoraBase(const char* document) { return std::string("/livexml/2.2/") + document; }

TEST_F(ServicesDevServerTest, PangoraSearchesThenAsksForTheFirstProductsOffers) {
    // As with the other service, a successful call drops the old entry: the offers expected below
    // are the new ones alone.
    OfferList offers = Placeholder();
    CServicePangora().RetrieveDataProductName(L"blue kettle", L"de", L"p7", offers);
    EXPECT_EQ(Texts(offers), (std::vector<std::wstring>{L"refurbished", L"bargain", L"corner a", L"corner b", L"world"}));
    ASSERT_EQ(offers.size(), 5u);
    EXPECT_EQ(offers[0].shop, L"Second Chance");
    EXPECT_EQ(offers[0].shoplogo, L"http://images.test/images/merchants/p/1203/90x30.gif");
    EXPECT_EQ(offers[0].shipping, L"5.90");
    EXPECT_EQ(offers[0].url, L"http://second.test/item?id=1&ref=x");
    EXPECT_EQ(offers[2].shipping, L"0.0");
    // Two products match "blue kettle": one offers request, for the first.
    const std::string base = PangoraBase("ownaccnt-de.portal.xml");
    // The order matters: the product id 501 in the second request can only be known from the
    // answer to the first.
    EXPECT_EQ(Targets(), (std::vector<std::string>{
                             base + "/query;offer-results;product-results?srt=pa&qry=blue%20kettle&rtrack=p7",
                             base + "/price-comparison;product-offers?srt=pa&pid=501&rtrack=p7"}));
}

TEST_F(ServicesDevServerTest, PangoraDemoChannelsUseTheDemoAccount) {
    // Both literals of a pair decay to pointers, so the two pairs have one type, which the braced
    // list needs.
    for (const auto& [country, document] : {std::pair{L"uk", "demo-uk.portal.xml"}, std::pair{L"it", "demo-it.portal.xml"}}) {
        m_server->ClearRequests();
        OfferList offers;
        CServicePangora().RetrieveDataProductName(L"teapot", country, L"", offers);
        EXPECT_EQ(Texts(offers), std::vector<std::wstring>{L"teapot"});
        const std::string base = PangoraBase(document);
        // With an empty partner id the rtrack parameter is left out of both requests instead of
        // being sent without a value.
        EXPECT_EQ(Targets(), (std::vector<std::string>{base + "/query;offer-results;product-results?srt=pa&qry=teapot",
                                                       base + "/price-comparison;product-offers?srt=pa&pid=502"}));
    }
}

TEST_F(ServicesDevServerTest, PangoraFailedSearchLeavesTheListFailedOffersEmptyIt) {
    // Faults are set on the path without its query, and the two requests have different paths, so
    // each step can be made to fail on its own.
    const std::string base = PangoraBase("ownaccnt-de.portal.xml");
    const std::string query = base + "/query;offer-results;product-results";
    const std::string offersPath = base + "/price-comparison;product-offers";

    // The search fails: the list stays as it was.
    for (const char* fault : {"status:500", "empty"}) {
        // The failure comes before there is a product to ask for, and the caller's old entries
        // survive. This differs from the shopping service, which empties the list in the same
        // situation.
        m_server->SetFault(query, fault);
        OfferList offers = Placeholder();
        CServicePangora().RetrieveDataProductName(L"blue kettle", L"de", L"", offers);
        EXPECT_EQ(Texts(offers), Texts(Placeholder())) << fault;
    }
    m_server->SetFault(query, "");
    {
        OfferList offers = Placeholder();
        // Here the search itself works but finds no product, so there is no id for the second
        // request and the list is left alone as well.
        CServicePangora().RetrieveDataProductName(L"no such thing", L"de", L"", offers);
        EXPECT_EQ(Texts(offers), Texts(Placeholder()));
    }

    // The offers request fails: the list ends empty.
    for (const char* fault : {"status:500", "empty"}) {
        // Only the second request fails now. The search has succeeded by then, and from that point
        // the old entries are gone whatever the offers request brings.
        m_server->SetFault(offersPath, fault);
        OfferList offers = Placeholder();
        CServicePangora().RetrieveDataProductName(L"blue kettle", L"de", L"", offers);
        EXPECT_TRUE(offers.empty()) << fault;
    }
    m_server->SetFault(offersPath, "");

    // A wrong password is refused on the search already.
    auto config = servicetest::TestConfig(m_host);
    // Changes the add-on's password alone; the server compares it with the one in its own file.
    config["pangora.own.password"] = "Wrong999";
    WriteConfig(config);
    // The count of one below must cover this call only.
    m_server->ClearRequests();
    OfferList offers = Placeholder();
    CServicePangora().RetrieveDataProductName(L"blue kettle", L"de", L"", offers);
    EXPECT_EQ(Texts(offers), Texts(Placeholder()));
    const auto lines = m_server->Requests();
    // A single line means that no offers request follows a refused search.
    ASSERT_EQ(lines.size(), 1u);
    // The raw line is used here because Targets drops the status, which is the part after the last
    // blank.
    EXPECT_EQ(lines[0].substr(lines[0].rfind(' ') + 1), "401");
    EXPECT_EQ(lines[0].find("Wrong999"), std::string::npos);

    // Nobody listening.
    test::ClosedPort closed;
    WriteConfig(servicetest::TestConfig(closed.hostPort()));
    offers = Placeholder();
    CServicePangora().RetrieveDataProductName(L"blue kettle", L"de", L"", offers);
    EXPECT_EQ(Texts(offers), Texts(Placeholder()));
}

TEST_F(ServicesDevServerTest, RetrieveOffersPicksPangoraOnlyForExactlyPangora) {
    struct Case { std::wstring service; bool pangora; };
    // The match is exact: another case, a trailing blank or an empty name all lead to the shopping
    // service.
    const Case cases[] = {{L"pangora", true}, {L"Pangora", false}, {L"PANGORA", false}, {L"", false},
                          {L"pangora ", false}, {L"shopping", false}};
    for (const auto& c : cases) {
        m_server->ClearRequests();
        OfferList offers;
        RetrieveOffers(c.service, L"teapot", L"de", L"", offers);
        // Both services know a teapot offer with the same text, so the result alone does not tell
        // which one answered; the request path below does.
        EXPECT_EQ(Texts(offers), std::vector<std::wstring>{L"teapot"});
        const auto targets = Targets();
        ASSERT_FALSE(targets.empty());
        // Searching backwards from position 0 can only match at the very start, so the result is 0
        // for a target with this prefix and npos for others.
        EXPECT_EQ(targets[0].rfind(c.pangora ? "/livexml/" : "/publisher/", 0), 0u)
            << std::string(c.service.begin(), c.service.end());
    }
}

} // namespace
} // namespace vantro
