// A program for the shared-counter tests: holds a count of the counter NAME for as long as the
// test wants.
//     shared_counter_holder NAME FOLDER [--vanish]
// It opens the counter and writes what Open gave ("none" on failure) to FOLDER/count, then waits
// for FOLDER/release to appear. Then it closes the counter and writes FOLDER/closed; with
// --vanish it ends at once instead, without closing (as a process that dies would).
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/sharedcounter/SharedCounter.h"

namespace fs = std::filesystem;

namespace {

// Writes under another name and renames, so the test reads the file whole.
void WriteFile(const fs::path& file, const std::string& text)
{
    const fs::path part = file.string() + ".part";
    std::ofstream(part) << text;
    fs::rename(part, file);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const fs::path folder = argv[2];
    const bool vanish = argc > 3 && std::string(argv[3]) == "--vanish";
    platform::CSharedCounter counter(argv[1]);
    const auto count = counter.Open();
    WriteFile(folder / "count", count ? std::to_string(*count) : "none");
    // A test that failed half-way never releases: give up after a minute.
    for (int i = 0; i < 12000 && !fs::exists(folder / "release"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (vanish)
        std::_Exit(0);
    counter.Close();
    WriteFile(folder / "closed", "");
    return 0;
}
