// Programs started with an argument vector: every argument arrives as it was given, the exit
// code comes back, a program that does not end is stopped, and the detached and elevated starts
// run the program.
#include "platform/config/ModulePath.h"
#include "platform/process/Process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Only the address matters: it lies in this test's binary, which lets BinaryHolding find that
// file.
const char kAnchor = 0;

// Expects the printer beside the test binary and borrows the binary's extension, so the name fits
// on systems with and without one.
std::string Printer()
{
    const fs::path self = platform::BinaryHolding(&kAnchor).file;
    return (self.parent_path() / ("argument_printer" + self.extension().string())).string();
}

// The folder is the same for every run, so a file left by an earlier one is removed; otherwise
// WaitForFile would return the old content at once.
fs::path ScratchFile(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / "vantro-process-test";
    fs::create_directories(folder);
    const fs::path file = folder / name;
    fs::remove(file);
    return file;
}

// What the file holds once it exists (the printer renames it into place whole).
std::string WaitForFile(const fs::path& file)
{
    // 1200 rounds of 50 ms wait for up to a minute. If the file never comes, the stream does not
    // open and the result is empty, so the caller's comparison fails instead of hanging.
    for (int i = 0; i < 1200 && !fs::exists(file); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Process, ArgumentsArriveAsTheyWereGiven)
{
    // The rows hold what is easily lost when arguments pass through a command line or a shell:
    // spaces, an empty argument, quotes, backslashes before a quote or at the end, and shell
    // characters.
    const std::vector<std::string> cases[] = {
        {"plain"},
        {"two words", "tab\there"},
        {""},
        {"say \"hi\""},
        {"back\\slash", "C:\\Program Files\\Vantro\\"},
        {"\\\"", "a\\\\\"b", "trailing\\\\"},
        {"semi;colon", "amp&ersand", "pipe|", "<redirect>", "%PATH%", "$HOME", "`tick`"},
    };
    for (const auto& arguments : cases) {
        std::vector<std::string> argv{Printer()};
        std::string expected;
        for (const auto& a : arguments) {
            argv.push_back(a);
            expected += "[" + a + "]\n";
        }
        const auto run = platform::process::RunAndCapture(argv, 120);
        ASSERT_TRUE(run.started) << argv[0];
        EXPECT_EQ(run.exitCode, 0);
        std::string output = run.output;
        // On Windows, standard output in text mode writes "\r\n" for "\n"; dropping the "\r" lets
        // one expected text serve both systems.
        std::erase(output, '\r');
        EXPECT_EQ(output, expected) << arguments.front();
    }
}

TEST(Process, ExitCodesAndFailuresComeBack)
{
    const auto exited = platform::process::RunAndCapture({Printer(), "--exit", "3"}, 120);
    EXPECT_TRUE(exited.started);
    EXPECT_EQ(exited.exitCode, 3);

    // A program that cannot be started is told apart by started, not by an exit code.
    const auto missing = platform::process::RunAndCapture({(fs::temp_directory_path() / "no-such-program").string()});
    EXPECT_FALSE(missing.started);
    EXPECT_EQ(platform::process::StartDetached({(fs::temp_directory_path() / "no-such-program").string()}), -1);
    // An empty vector names no program and fails like a missing one.
    EXPECT_EQ(platform::process::StartDetached({}), -1);

    // One that does not end is stopped, and counts as not ended.
    const auto stopped = platform::process::RunAndCapture({Printer(), "--sleep"}, 1);
    EXPECT_TRUE(stopped.started);
    EXPECT_EQ(stopped.exitCode, -1);
}

TEST(Process, DetachedAndElevatedStartsRunTheProgram)
{
    const fs::path detached = ScratchFile("detached.txt");
    // A positive result says only that the program was started, so the test waits for the file to
    // learn which arguments arrived.
    EXPECT_GT(platform::process::StartDetached({Printer(), "--write", detached.string(), "one two", "x\"y"}), 0);
    EXPECT_EQ(WaitForFile(detached), "[one two]\n[x\"y]\n");

    const fs::path elevated = ScratchFile("elevated.txt");
    // The argument ends in a backslash, which must not swallow a closing quote on the way.
    EXPECT_GT(platform::process::StartElevated({Printer(), "--write", elevated.string(), "a b\\"}), 0);
    EXPECT_EQ(WaitForFile(elevated), "[a b\\]\n");

    // Output into a file, appended.
    const fs::path log = ScratchFile("output.txt");
    // The temporary stream closes at the end of this statement, so "before" is in the file when
    // the program starts.
    std::ofstream(log) << "before\n";
    platform::process::StartOptions options;
    options.outputFile = log.string();
    options.ownSession = true;
    EXPECT_GT(platform::process::StartDetached({Printer(), "logged"}, options), 0);
    std::string text;
    // This file exists from the outset, so WaitForFile would return too early; the loop reads it
    // again until the line appears or a minute has passed.
    for (int i = 0; i < 1200 && text.find("[logged]") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::ifstream in(log, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::erase(text, '\r');
    EXPECT_EQ(text, "before\n[logged]\n");
}

} // namespace
