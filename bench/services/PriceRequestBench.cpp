// The price-service request that DocumentComplete waits for, against vantro-devserver on
// 127.0.0.1: the whole retrieval of each service for one product name (the search and the
// product's offers for one, the search with its offers for the other), requests, parsing and
// selections included, from a thread that asks again and again as a browser tab does. Median
// wall time of one retrieval.
//
//   price_request_bench [RUNS]   (default 300)
#include "addon/services/Offer.h"
#include "tests/services/ServiceTestConfig.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

double MedianMicroseconds(const std::wstring& service, int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        vantro::OfferList offers;
        const auto start = std::chrono::steady_clock::now();
        vantro::RetrieveOffers(service, L"blue kettle xl 2000", L"uk", L"p7", offers);
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        if (offers.empty()) {
            std::fprintf(stderr, "price_request_bench: no offers from %ls\n", service.c_str());
            std::exit(1);
        }
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300;
    setenv("VANTRO_SOURCE_DIR", VANTRO_BENCH_SOURCE_DIR, 0);
    setenv("VANTRO_BUILD_DIR", VANTRO_BENCH_BUILD_DIR, 0);
    vantro::test::TestEnvironment env;
    const auto serverConfig = env.root() / "devserver.conf";
    vantro::test::DevServerProcess server(
        env.root(), {"--set", "priceoffers=" VANTRO_BENCH_SOURCE_DIR "/tests/services/fixtures/devserver-offers.json",
                     "--set", "priceconfig=" + serverConfig.string()});
    const auto config = vantro::servicetest::TestConfig("127.0.0.1:" + std::to_string(server.port()));
    std::string text;
    for (const auto& [name, value] : config)
        text += name + "=" + value + "\n";
    vantro::test::WriteFile(serverConfig, text);
    env.WriteConfig(config);

    // One round of each warms up the server, the configuration and the libraries.
    MedianMicroseconds(L"pangora", 1);
    MedianMicroseconds(L"shopping", 1);
    const double pangora = MedianMicroseconds(L"pangora", runs);
    const double shopping = MedianMicroseconds(L"shopping", runs);
    std::printf("median of %d retrievals for one product name from vantro-devserver on 127.0.0.1\n", runs);
    std::printf("  pangora (two requests)   %8.1f us\n", pangora);
    std::printf("  shopping (one request)   %8.1f us\n", shopping);
    return 0;
}
