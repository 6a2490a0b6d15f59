// The add-on's cost on a product page in vantro-browser: the time from DocumentComplete to
// the overlay standing in the page (the page check, the price service and the overlay run
// inside the DocumentComplete handlers), on product pages of 100 KiB and 1 MiB with the price
// service answering at once, beside the same page loaded without the add-on.
//
//   bench_overlay [RUNS]      (default 5 runs per page; the median is printed)
#include "tests/browser/World.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using vantro::test::CWorld;
using vantro::test::WorldOptions;

namespace {

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct Result {
    double load = 0, handlers = 0;
    int rows = -1;
};

Result Measure(bool withAddon, long pad, int runs)
{
    WorldOptions options;
    options.registerAddon = withAddon;
    CWorld world(options);
    host::CTab* tab = world.Open("");
    std::vector<double> loads, handlers;
    Result result;
    for (int i = 0; i < runs + 1; ++i) {
        // Alternate between two products so that every run is a fresh product page.
        std::string url = world.Product("kettleworld", i % 2 ? "steel-teapot-classic" : "blue-kettle-xl-2000") +
                          "?pad=" + std::to_string(pad) + "&run=" + std::to_string(i);
        if (!world.Load(*tab, url)) {
            std::fprintf(stderr, "bench_overlay: %s did not load\n", url.c_str());
            std::exit(1);
        }
        if (i == 0) continue;  // the first load warms the browser up
        auto times = tab->LastPageTimes();
        loads.push_back(times.loadMs);
        handlers.push_back(times.handlersMs);
        result.rows = world.OverlayRows(*tab);
    }
    result.load = Median(loads);
    result.handlers = Median(handlers);
    return result;
}

}  // namespace

int main(int argc, char** argv)
{
    // Run from anywhere: the world's scripts and programs are the ones of this build.
    setenv("VANTRO_SOURCE_DIR", VANTRO_BENCH_SOURCE_DIR, 0);
    setenv("VANTRO_BUILD_DIR", VANTRO_BENCH_BUILD_DIR, 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::printf("%-10s %22s %22s %28s %8s\n", "page", "load, no add-on (ms)", "load, add-on (ms)",
                "DocumentComplete->overlay", "offers");
    for (long pad : {100L * 1024, 1024L * 1024}) {
        Result without = Measure(false, pad, runs);
        Result with = Measure(true, pad, runs);
        std::printf("%-10s %22.1f %22.1f %25.1f ms %8d\n", pad >= 1024 * 1024 ? "1 MiB" : "100 KiB", without.load, with.load,
                    with.handlers, with.rows);
    }
    return 0;
}
