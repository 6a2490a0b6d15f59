// Extraction of a cabinet of many small files (one pass, each file renamed into place) beside
// `gcab -x` of the same cabinet. Prints the best of several runs per file count, so that a cost
// that grows with the square of the count shows at once.
//
//   cabinet_extract_bench [RUNS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/cabinet/Cabinet.h"
#include "platform/process/Process.h"
#include "tests/support/TempDir.h"
#include "tests/updater/SignedCabinets.h"

using namespace vantro::test;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

int main(int argc, char** argv)
{
    // A count that is zero, negative or not a number becomes 1, so each best time comes from at
    // least one run.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Empty when gcab is not installed; its runs are then skipped and its columns print as zero.
    const std::string gcab = platform::process::FindOnPath("gcab");
    TempDir work("vantro-cabinet-bench");
    std::printf("%8s %12s %12s %8s\n", "files", "extract s", "gcab -x s", "ratio");
    // From 300 to 3000 files a linear cost grows about 10 times, a quadratic one about 100 times.
    for (int files : {300, 1000, 3000}) {
        const fs::path cab = work / ("c" + std::to_string(files) + ".cab");
        CabinetFiles contents;
        // The padding cycles from 200 to 499 bytes, so file 299 gets 499 and file 300 starts again
        // at 200.
        for (int i = 0; i < files; ++i)
            contents.emplace_back("f" + std::to_string(i) + ".txt", "file " + std::to_string(i) + std::string(200 + i % 300, 'x'));
        MakeCabinet(cab, contents);
        // Starting values far above a real run, so the first measurement replaces them.
        double own = 1e9, reference = 1e9;
        for (int run = 0; run < runs; ++run) {
            const fs::path target = work / "out";
            // Each run starts with an empty folder, prepared before the clock starts so that the
            // clean-up is not counted.
            fs::remove_all(target);
            fs::create_directories(target);
            std::string error;
            const auto start = Clock::now();
            platform::cabinet::IterateCabinet(
                cab.string(),
                [&](platform::cabinet::Notification n, platform::cabinet::FileInfo& info) {
                    // Only a file notification gets a target path and is extracted; the others are
                    // just acknowledged.
                    if (n != platform::cabinet::Notification::FileInCabinet)
                        return platform::cabinet::Answer::NoError;
                    info.targetPath = (target / info.nameInCabinet).string();
                    return platform::cabinet::Answer::DoIt;
                },
                error);
            own = std::min(own, Seconds(Clock::now() - start));
            if (!gcab.empty()) {
                fs::remove_all(target);
                fs::create_directories(target);
                const auto begin = Clock::now();
                // This time includes starting the gcab process, while the extraction above runs
                // inside this one, which weighs most at small file counts.
                platform::process::RunAndCapture({gcab, "-x", "-C", target.string(), cab.string()}, 600);
                reference = std::min(reference, Seconds(Clock::now() - begin));
            }
        }
        // A ratio below 1 means the library was faster: 0.050 s against 0.100 s prints 0.50.
        std::printf("%8d %12.3f %12.3f %8.2f\n", files, own, gcab.empty() ? 0.0 : reference,
                    gcab.empty() ? 0.0 : own / reference);
    }
    return 0;
}
