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
#include <algorithm>
#include <fstream>
#include <thread>

using namespace vantro::test;
using namespace std::chrono_literals;

namespace {

// The absolute or relative form of the path does not matter to the tests; it is used as the first
// element of each argv list they build, with the options following it.
std::string Browser() { return BuildProgram("vantro-browser").string(); }

// Processes are found by what their command lines name, so the count tells something only for a
// folder that no other process mentions. The tests therefore point TMPDIR at a folder below their
// own root before they start a browser.
int ChromiumProcessesBelow(const std::filesystem::path& folder) { return static_cast<int>(CommandLinesNaming(folder).size()); }

// Waits until a browser of this test has registered its window.
std::vector<platform::shellwindows::WindowEntry> WaitForWindows()
{
    std::vector<platform::shellwindows::WindowEntry> windows;
    // 600 rounds of 50 ms make about 30 s of waiting. The loop ends at the first list that is not
    // empty, and after a timeout it returns an empty one, so a caller has to check the size before
    // it takes windows[0].
    for (int i = 0; i < 600 && windows.empty(); ++i) {
        windows = platform::shellwindows::ListWindows();
        if (windows.empty()) std::this_thread::sleep_for(50ms);
    }
    return windows;
}

}  // namespace

// A command line that cannot be understood ends with exit code 2, while a browser that understood
// its options but failed ends with 1, as the tests below expect. The message is searched for
// within standard error, so the text around it may change.
TEST(BrowserProgram, RefusesBadCommandLines)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // An option can lack its value in two ways: --screenshot stands last with nothing after it,
    // while --profile is followed by an empty argument. Both have to be refused.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"--do", "dance"}, "unknown step dance"},
        {{"--do", "shot"}, "shot needs a value"},
        {{"--size", "10x10"}, "bad --size"},
        {{"--screenshot"}, "--screenshot needs a value"},
        {{"http://a.test/", "http://b.test/"}, "only one address"},
        {{"--profile", ""}, "--profile needs a folder"},
        {{"--chromium"}, "--chromium needs a value"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {Browser()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ProcessResult r = RunProcess(argv, 30s);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The whole of standard error is compared here, not a part of it, so a second line or a further
// warning fails the test.
TEST(BrowserProgram, AMissingChromiumIsNamedInOneLine)
{
    TestEnvironment env;
    struct Case {
        std::vector<std::string> args;
        // An empty text means that VANTRO_CHROMIUM is not set at all, which differs from setting
        // it to an empty value.
        std::string variable;
        std::string path;
        // The default serves the cases whose path does not exist; only the folder case gives a
        // reason of its own.
        std::string why = "No such file or directory";
    };
    const Case cases[] = {
        {{"--chromium", "/nonexistent/chromium"}, "", "/nonexistent/chromium"},
        {{}, "/nonexistent/other-chromium", "/nonexistent/other-chromium"},
        // The option wins over the variable.
        {{"--chromium", "/nonexistent/chosen"}, "/usr/bin/chromium", "/nonexistent/chosen"},
        // A folder is no program, even one that may be entered.
        {{"--chromium", "/usr/bin"}, "", "/usr/bin", "not a program file"},
    };
    for (const Case& c : cases) {
        // The environment is shared by all rounds, so each one sets or removes the variable.
        // Otherwise the last case would still see the /usr/bin/chromium that the case before it
        // set.
        if (c.variable.empty())
            env.env().Unset("VANTRO_CHROMIUM");
        else
            env.env().Set("VANTRO_CHROMIUM", c.variable);
        std::vector<std::string> argv = {Browser()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        argv.push_back("about:blank");
        ProcessResult r = RunProcess(argv, 60s);
        EXPECT_EQ(r.exitCode, 1) << c.path;
        // For the folder case this gives "no Chromium at /usr/bin (not a program file)", followed
        // by the same advice as for the others.
        EXPECT_EQ(r.err, "vantro-browser: no Chromium at " + c.path + " (" + c.why +
                             "); name another with --chromium PATH or VANTRO_CHROMIUM\n");
    }
}

// A failed load must not keep the report step from running: the cases with exit code 1 expect the
// reason on standard error and the tab's line on standard output as well.
TEST(BrowserProgram, SaysInOneLineWhyAPageIsNotThere)
{
    TestEnvironment env;
    struct Case {
        std::string url;
        int exitCode;
        std::string said;  // on standard error; empty: nothing
        std::string shown;  // the report's line of the tab
    };
    // The port's number is needed before the table is built, because it appears both in the
    // address and in the expected message.
    ClosedPort closedPort;
    std::string closed = "http://closed.test:" + std::to_string(closedPort.port()) + "/";
    const Case cases[] = {
        {"about:blank", 0, "", "tab 1 (active): about:blank"},
        // The tests' resolver rules let no name but *.test resolve; the page is named in the
        // browser's own form of its address.
        {"http://www.example.com", 1,
         "vantro-browser: http://www.example.com/ could not be loaded: the host name does not resolve "
         "(net::ERR_NAME_NOT_RESOLVED)\n",
         "tab 1 (active): chrome-error://chromewebdata/"},
        {closed, 1,
         "vantro-browser: " + closed + " could not be loaded: the server refused the connection (net::ERR_CONNECTION_REFUSED)\n",
         "tab 1 (active): chrome-error://chromewebdata/"},
    };
    for (const Case& c : cases) {
        // The steps run in the order given, so the report describes the tab after the wait and not
        // while the page is still loading.
        ProcessResult r = RunProcess({Browser(), "--do", "wait", "--do", "report", c.url}, 120s);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.url << ": " << r.err;
        EXPECT_EQ(r.err, c.said) << c.url;
        // Only the first line is compared. Without any line break find gives npos, and substr then
        // takes the whole output.
        EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.shown) << c.url;
    }
}

TEST(BrowserProgram, AUsersBrowserKeepsItsProfileAndResolvesNamesAsTheSystemDoes)
{
    struct Case {
        bool protectedMode;
        std::string dataFolder;
    };
    // Each round builds a new environment, so the second one cannot find a profile left by the
    // first. Protected mode moves the profile from data to data-low, and the rest of the
    // expectations stay the same.
    for (const Case& c : {Case{false, "data"}, Case{true, "data-low"}}) {
        TestEnvironment env;
        env.env().Set("VANTRO_WINDOWS_DIR", (env.root() / "windows").string());
        // The expectations below rest on these variables being absent: the profile lies in its
        // default place, Chromium gets no resolver rules, and the browser reports that it has no
        // display. They are removed before the start because a running process does not see later
        // changes in its parent's environment.
        env.env().Unset("VANTRO_BROWSER_PROFILE");
        env.env().Unset("VANTRO_HOST_RULES");
        env.env().Unset("DISPLAY");
        std::vector<std::string> argv = {Browser()};
        if (c.protectedMode) argv.push_back("--protected-mode");
        argv.push_back("about:blank");
        ChildProcess browser(argv);
        auto windows = WaitForWindows();
        ASSERT_EQ(windows.size(), 1u);
        std::filesystem::path profile = env.root() / c.dataFolder / "vantro-browser" / "profile";
        // The browser process itself; its helpers are the ones with a --type.
        std::string chromium;
        for (const auto& cmdline : CommandLinesNaming(profile))
            if (cmdline.find("--remote-debugging-pipe") != std::string::npos && cmdline.find("--type=") == std::string::npos)
                chromium = cmdline;
        // The search above leaves the text empty if no process matched. Stopping here matters, as
        // the check for absent resolver rules would pass on an empty text.
        ASSERT_FALSE(chromium.empty()) << profile;
        EXPECT_NE(chromium.find("--user-data-dir=" + profile.string()), std::string::npos) << chromium;
        EXPECT_EQ(chromium.find("--host-resolver-rules"), std::string::npos);
        // A second browser on the same profile is refused.
        ProcessResult second = RunProcess(argv, 60s);
        // The first browser is still running at this point and holds the profile. The options are
        // valid, so the exit code is 1 and not 2.
        EXPECT_EQ(second.exitCode, 1);
        EXPECT_EQ(second.err, "vantro-browser: the profile folder " + profile.string() + " is in use by another browser\n");
        // The browser has no steps and would run on, so it must be asked to quit before Wait,
        // which would otherwise use up its 60 s.
        ASSERT_TRUE(platform::shellwindows::QuitWindow(windows[0]));
        ProcessResult r = browser.Wait(60s);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // Without a display and without steps it says how it runs and how it ends.
        EXPECT_EQ(r.err, "vantro-browser: no display, so the browser runs headless until it is ended (Ctrl-C, or kill " +
                             std::to_string(browser.pid()) + "); --screenshot FILE or --do steps show what it loads\n");
        // The profile folder outlives the browser, but no process that names it may remain.
        EXPECT_TRUE(std::filesystem::exists(profile / "Default"));
        EXPECT_TRUE(CommandLinesNaming(profile).empty());
    }
}

TEST(BrowserProgram, WritesTheWindowPictureOfAPage)
{
    TestEnvironment env;
    std::filesystem::path tmp = env.root() / "tmp";
    std::filesystem::create_directories(tmp);
    env.env().Set("TMPDIR", tmp.string());
    DevServerProcess server(env.root());
    std::string url = "http://shop.teapotcorner.test:" + std::to_string(server.port()) + "/teapotcorner/";
    // Alone, or after the steps: the picture is there either way.
    for (std::vector<std::string> steps : {std::vector<std::string>{}, {"--do", "report", "--do", "open " + url + "?again=1"}}) {
        // The number of arguments goes into the file name, giving shop0.png and shop4.png. The
        // second round thus cannot pass on the picture that the first one wrote.
        std::string png = (env.root() / ("shop" + std::to_string(steps.size()) + ".png")).string();
        std::vector<std::string> argv = {Browser(), "--size", "800x600", "--screenshot", png};
        argv.insert(argv.end(), steps.begin(), steps.end());
        argv.push_back(url);
        ProcessResult r = RunProcess(argv, 120s);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(std::filesystem::exists(png)) << steps.size();
        EXPECT_GT(std::filesystem::file_size(png), 1000u);
        // Both sides are truth values: the tab's line must be there with the steps and must be
        // missing without them.
        EXPECT_EQ(r.out.find("tab 1 (active)") != std::string::npos, !steps.empty()) << r.out;
    }
    // Checked after both runs, so a helper process left by either of them is found.
    EXPECT_EQ(ChromiumProcessesBelow(tmp), 0);
}

// The picture of a page is taken once the page's pictures are in, also those it shows only
// after its load (as the add-on's panel does): an image and a block's background picture that
// a script of the page adds then, both served late.
TEST(BrowserProgram, ThePictureOfAPageWaitsForPicturesThatComeAfterItsLoad)
{
    TestEnvironment env;
    std::filesystem::path tmp = env.root() / "tmp";
    std::filesystem::create_directories(tmp);
    env.env().Set("TMPDIR", tmp.string());
    // The failure of an ASSERT leaves only this lambda, not the test, and it needs a function that
    // returns void.
    auto square = [&](const char* name, std::uint32_t argb) {
        ASSERT_TRUE(platform::WritePng(platform::Bitmap(40, 40, argb), (env.root() / name).string()));
    };
    square("red.png", 0xffff0000);
    square("blue.png", 0xff0000ff);
    std::ofstream(env.root() / "late.html")
        << "<!DOCTYPE html><html><body><script>addEventListener('load', () => document.body.insertAdjacentHTML('beforeend',"
           " '<img src=\"/red.png\"><div style=\"width:40px;height:40px;background:url(/blue.png)\"></div>'));</script>"
           "</body></html>";
    DevServerProcess server(env.root(), {"--fault", "/red.png=delay:1500", "--fault", "/blue.png=delay:1500"});
    std::string png = (env.root() / "late.png").string();
    ProcessResult r = RunProcess({Browser(), "--size", "800x600", "--screenshot", png,
                                  "http://shop.teapotcorner.test:" + std::to_string(server.port()) + "/late.html"},
                                 120s);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::ifstream in(png, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    platform::Bitmap picture;
    ASSERT_TRUE(platform::ReadPng(bytes, &picture));
    // The mask drops the alpha byte, so 0xffff0000 in the file written above counts as 0xff0000.
    auto count = [&](std::uint32_t rgb) {
        return std::count_if(picture.pixels.begin(), picture.pixels.end(), [&](std::uint32_t p) { return (p & 0xffffff) == rgb; });
    };
    // Each square covers 40 * 40 = 1600 pixels. More are allowed, since the rest of the window may
    // hold the same colour.
    EXPECT_GE(count(0xff0000), 40 * 40);
    EXPECT_GE(count(0x0000ff), 40 * 40);
}

TEST(BrowserProgram, EndsInOrderWhenTheShellAsksItToQuit)
{
    TestEnvironment env;
    std::filesystem::path tmp = env.root() / "tmp";
    std::filesystem::create_directories(tmp);
    env.env().Set("TMPDIR", tmp.string());
    env.env().Set("VANTRO_WINDOWS_DIR", (env.root() / "windows").string());
    // With --headless the test does not depend on whether the machine has a display.
    ChildProcess browser({Browser(), "--headless", "about:blank"});
    auto windows = WaitForWindows();
    ASSERT_EQ(windows.size(), 1u);
    // The entry must name the browser program itself, not one of the Chromium processes it
    // started.
    EXPECT_EQ(windows[0].pid, browser.pid());
    // This makes the last check meaningful: a count of 0 at the end proves an orderly end only if
    // processes were found before.
    EXPECT_GT(ChromiumProcessesBelow(tmp), 0);
    ASSERT_TRUE(platform::shellwindows::QuitWindow(windows[0]));
    ProcessResult r = browser.Wait(60s);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The ended browser must also have taken its window off the list, not only stopped running.
    EXPECT_TRUE(platform::shellwindows::ListWindows().empty());
    EXPECT_EQ(ChromiumProcessesBelow(tmp), 0);
}
