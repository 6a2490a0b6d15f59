// The offers and name subcommands of vantro-catalogue, run as programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/services/ServiceTestConfig.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnvironment.h"

namespace vantro {
namespace {

// Needs VANTRO_BUILD_DIR to be set, as a std::string cannot be built from the null that getenv
// gives for an unset variable.
std::string Tool() { return std::string(std::getenv("VANTRO_BUILD_DIR")) + "/bin/vantro-catalogue"; }

std::string Fixture(const std::string& name) {
    return std::string(std::getenv("VANTRO_SOURCE_DIR")) + "/tests/services/fixtures/" + name;
}

// Printed names are lowered and end with a newline the tool adds: the span's own text closes with
// a newline and two spaces, and the last \n follows those. An expression that gives no node set,
// such as count(), exits with 1 like one without a match.
TEST(CatalogueToolNameTest, ReadsTheNameFromTheBodyOfASavedPage) {
    struct Case { std::string xpath; int exitCode; std::string out; };
    const Case cases[] = {
        {"//H1[@ID='ProductTitle']", 0, "blue kettle xl 2000\n"},
        {"//h1", 0, "blue kettle xl 2000\n"},
        {"//span[@class='name']", 0, "\n    gr\xc3\xb6\xc3\x9f" "e  m\n  \n"},
        // The head is not part of the body; neither are the body's own attributes.
        {"//title", 1, ""},
        {"//meta/@content", 1, ""},
        {"//body/@data-note", 1, ""},
        {"count(//h1)", 1, ""},
    };
    for (const auto& c : cases) {
        const auto result = test::RunProcess({Tool(), "name", "--xpath", c.xpath, Fixture("pages/kettle.html")});
        EXPECT_EQ(result.exitCode, c.exitCode) << c.xpath << result.err;
        EXPECT_EQ(result.out, c.out) << c.xpath;
    }
}

TEST(CatalogueToolNameTest, BadArguments) {
    // Exit code 2 stands for a command line that lacks a part, here the expression and then the
    // page; 1 is for a complete one whose page cannot be read.
    EXPECT_EQ(test::RunProcess({Tool(), "name", Fixture("pages/kettle.html")}).exitCode, 2);
    EXPECT_EQ(test::RunProcess({Tool(), "name", "--xpath", "//h1"}).exitCode, 2);
    EXPECT_EQ(test::RunProcess({Tool(), "name", "--xpath", "//h1", "/nonexistent/page.html"}).exitCode, 1);
}

TEST(CatalogueToolOffersTest, PrintsTheOffersOfEitherService) {
    test::TestEnvironment env;
    // The server starts before the configuration is written because its port is known only then.
    // TestConfig puts that address in for shopping and for the pangora hosts, so both services are
    // answered from here.
    test::DevServerProcess server(env.root(), {"--set", "priceoffers=" + Fixture("devserver-offers.json")});
    env.WriteConfig(servicetest::TestConfig("127.0.0.1:" + std::to_string(server.port())));

    const std::string expected =
        "39.00 EUR\t5.90\tSecond Chance\trefurbished\thttp://second.test/item?id=1&ref=x\n"
        "44.50 EUR\t-\tBargain\tbargain\thttp://bargain.test/k\n"
        "46.99 EUR\t0.0\tCorner\tcorner a\thttp://corner.test/a\n"
        "46.99 EUR\t1.00\tCorner\tcorner b\thttp://corner.test/b\n"
        "49.90 EUR\t0.00\tWorld\tworld\thttp://world.test/k\n";
    for (const char* service : {"pangora", "shopping"}) {
        const auto result = test::RunProcess({Tool(), "offers", service, "de", "blue kettle xl 2000"});
        EXPECT_EQ(result.exitCode, 0) << service << result.err;
        EXPECT_EQ(result.out, expected) << service;
    }

    // Drops what the loop above sent, so the count of one below covers this run alone.
    server.ClearRequests();
    const auto none = test::RunProcess({Tool(), "offers", "--partner", "p7", "shopping", "uk", "nothing like it"});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.out, "");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    // The & on both sides pins the whole value: p70 would not match.
    EXPECT_NE(requests[0].find("&subTrackingId=p7&"), std::string::npos) << requests[0];

    EXPECT_EQ(test::RunProcess({Tool(), "offers", "pangora", "de"}).exitCode, 2);
}

} // namespace
} // namespace vantro
