// vantro-browser as a program: its command line, the window picture it writes, and its end
// when the shell's window list asks it to quit (as the Updater does).
#include "platform/shellwindows/ShellWindows.h"
#include "platform/window/Gdi.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/Process.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <thread>

using namespace vantro::test;
using namespace std::chrono_literals;

namespace {

std::string Browser() { return BuildProgram("vantro-browser").string(); }

// Processes whose command line names the profile folders of this test's browsers.
int ChromiumProcessesBelow(const std::filesystem::path& folder)
{
    // Processes come and go while the list is read: errors only end the walk.
    int found = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
        std::string cmdline = ReadFile(it->path() / "cmdline");
        if (cmdline.find(folder.string()) != std::string::npos) ++found;
    }
    return found;
}

}  // namespace

TEST(BrowserProgram, RefusesBadCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--do", "dance"}, "unknown step dance"},
        {{"--do", "shot"}, "shot needs a value"},
        {{"--size", "10x10"}, "bad --size"},
        {{"--screenshot"}, "--screenshot needs a value"},
        {{"http://a.test/", "http://b.test/"}, "only one address"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {Browser()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult r = RunProcess(argv, 30s);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

TEST(BrowserProgram, WritesTheWindowPictureOfAPage)
{
    TestEnvironment env;
    std::filesystem::path tmp = env.root() / "tmp";
    std::filesystem::create_directories(tmp);
    env.env().Set("TMPDIR", tmp.string());
    DevServerProcess server(env.root());
    std::string png = (env.root() / "shop.png").string();
    std::string url = "http://shop.teapotcorner.test:" + std::to_string(server.port()) + "/teapotcorner/";
    ProcessResult r = RunProcess({Browser(), "--size", "800x600", "--screenshot", png, url}, 120s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(std::filesystem::exists(png));
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
    EXPECT_EQ(ChromiumProcessesBelow(tmp), 0);
}

TEST(BrowserProgram, EndsInOrderWhenTheShellAsksItToQuit)
{
    TestEnvironment env;
    std::filesystem::path tmp = env.root() / "tmp";
    std::filesystem::create_directories(tmp);
    env.env().Set("TMPDIR", tmp.string());
    env.env().Set("VANTRO_WINDOWS_DIR", (env.root() / "windows").string());
    ChildProcess browser({Browser(), "--headless", "about:blank"});
    std::vector<platform::shellwindows::WindowEntry> windows;
    for (int i = 0; i < 600 && windows.empty(); ++i) {
        windows = platform::shellwindows::ListWindows();
        if (windows.empty()) std::this_thread::sleep_for(50ms);
    }
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].pid, browser.pid());
    EXPECT_GT(ChromiumProcessesBelow(tmp), 0);
    ASSERT_TRUE(platform::shellwindows::QuitWindow(windows[0]));
    ProcessResult r = browser.Wait(60s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(platform::shellwindows::ListWindows().empty());
    EXPECT_EQ(ChromiumProcessesBelow(tmp), 0);
}
