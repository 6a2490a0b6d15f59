// vantro-pane-picture as a user runs it: its command line, and the picture it writes.
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vantro::test;
using namespace std::chrono_literals;

namespace {

// Runs the tool in `folder`, so that a file it writes by mistake lands there.
ProcessResult RunIn(const TempDir& folder, std::vector<std::string> args)
{
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder.path().string(),
                                     BuildProgram("vantro-pane-picture").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProcess(argv, 60s);
}

}  // namespace

TEST(PanePicture, CommandLinesWithoutAPictureWriteNothing)
{
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string message;  // on standard output for --help, else on standard error
    };
    const Case cases[] = {
        {{"--help"}, 0, "usage: vantro-pane-picture OUT.png [--themed]"},
        {{"-h"}, 0, "usage: vantro-pane-picture OUT.png [--themed]"},
        {{}, 2, "vantro-pane-picture: no picture named"},
        {{"--themed"}, 2, "vantro-pane-picture: no picture named"},
        {{"--bogus", "a.png"}, 2, "vantro-pane-picture: unknown option --bogus"},
        {{"a.png", "b.png"}, 2, "vantro-pane-picture: only one picture"},
    };
    for (const Case& c : cases) {
        TempDir folder;
        ProcessResult r = RunIn(folder, c.args);
        std::string said = c.exitCode == 0 ? r.out : r.err;
        EXPECT_EQ(r.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << c.message;
    }
}

TEST(PanePicture, WritesThePictureItIsGiven)
{
    TempDir folder;
    ProcessResult r = RunIn(folder, {"panes.png", "--themed"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string png = ReadFile(folder / "panes.png");
    ASSERT_GT(png.size(), 100u);
    EXPECT_EQ(png.substr(1, 3), "PNG");
}
