/*
 * Tests the scripted, windowless mode of the game on two levels: the script parser called inside
 * the test process, and the built program run as a child through a shell. The program tests write
 * a script into a temporary folder, run a command line and judge the exit code, the captured
 * output and the screenshot. The program has to be built beforehand, and its path depends on an
 * environment variable or the working directory. The last test starts the program without the
 * headless switch, where no screen can open.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "game/Headless.h"

using namespace zwirbel;
namespace fs = std::filesystem;

namespace {

std::string Zwirbel()
{
    // Without the variable the path is relative, so the tests must then start from the folder that
    // holds "build".
    const char* build = std::getenv("VANTRO_BUILD_DIR");
    return std::string(build ? build : "build") + "/bin/zwirbel";
}

// Runs a command, returns its exit code and standard output.
int RunCommand(const std::string& command, std::string& output)
{
    output.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return -1;
    char buffer[4096];
    size_t n;
    // Reads to end of file before closing; an earlier pclose would lose output and could end a
    // child that is still writing with SIGPIPE.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    int status = pclose(pipe);
    // An exit code exists only after a normal exit, so an end by signal gives -1, like a failed
    // popen, and no test expects that value.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempDir {
public:
    TempDir()
    {
        // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char pattern[] = "/tmp/zwirbel-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(m_path); }
    const fs::path& Path() const { return m_path; }

private:
    fs::path m_path;
};

} // namespace

TEST(InputScript, RejectsWhatItDoesNotUnderstandNamingTheLine)
{
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"0 down space\nx down q\n", "line 2: a tick must be a number"},
        {"5 down hyperspace\n", "line 1: unknown key \"hyperspace\""},
        {"5 press q\n", "line 1: unknown action \"press\""},
        {"5 mouse 9\n", "line 1: mouse takes the button bits 0 to 7"},
        {"5 shot\n", "line 1: shot takes a file name"},
        {"-3 quit\n", "line 1: a tick must be a number"},
    };
    for (const auto& c : cases) {
        CInputScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(c.text, error)) << c.text;
        // With start position 0, rfind can match only at the very beginning, so the message must
        // start with the expected text but may go on after it.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
    CInputScript ok;
    std::string error;
    EXPECT_TRUE(ok.Parse("# comment\n\n0 down rctrl  # with a comment\n3 up 0x1d\n7 mouse 4\n9 quit\n", error)) << error;
}

TEST(InputScript, NamedKeysSendThePcBytes)
{
    std::vector<std::uint8_t> bytes;
    ASSERT_TRUE(CInputScript::KeyBytes("ralt", true, bytes));
    ASSERT_TRUE(CInputScript::KeyBytes("ralt", false, bytes));
    ASSERT_TRUE(CInputScript::KeyBytes("kpstar", true, bytes));
    // The release sets the top bit of the code after the prefix: 0x38 + 0x80 = 0xB8. All three
    // calls append to one vector, so KeyBytes must not clear what it is given.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xE0, 0x38, 0xE0, 0xB8, 0x37}));
}

TEST(HeadlessProgram, SameScriptSameGameAndScreenshots)
{
    TempDir dir;
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // script before the program reads it.
    std::ofstream(dir.Path() / "play.txt") << "1 down space\n2 up space\n3 down 1\n4 down m\n5 down space\n"
                                              "200 down q\n260 up q\n400 shot " << (dir.Path() / "a.png").string()
                                           << "\n3000 quit\n";
    std::string first, second;
    std::string command = Zwirbel() + " --headless --script " + (dir.Path() / "play.txt").string();
    ASSERT_EQ(RunCommand(command, first), 0) << first;
    // Read before the second run, which writes its screenshot to the same path.
    std::string shot = ReadAll(dir.Path() / "a.png");
    ASSERT_GT(shot.size(), 100u);
    ASSERT_EQ(shot.substr(1, 3), "PNG");
    ASSERT_EQ(RunCommand(command, second), 0);
    EXPECT_EQ(first, second);
    EXPECT_EQ(shot, ReadAll(dir.Path() / "a.png"));
    EXPECT_NE(first.find("ticks: 3000"), std::string::npos) << first;
    EXPECT_NE(first.find("scores: player0="), std::string::npos) << first;
    EXPECT_NE(first.find(" player2="), std::string::npos) << first;
}

TEST(HeadlessProgram, ABadScriptIsAnErrorNotAGame)
{
    TempDir dir;
    std::ofstream(dir.Path() / "bad.txt") << "1 down space\n2 jump\n";
    std::string out;
    EXPECT_EQ(RunCommand(Zwirbel() + " --headless --script " + (dir.Path() / "bad.txt").string() + " 2>&1", out), 2);
    EXPECT_NE(out.find("line 2"), std::string::npos) << out;
}

TEST(HeadlessProgram, ABadTickLimitIsRefusedWithALine)
{
    // "12x" starts with valid digits, so the whole argument has to be checked, not just its
    // leading number.
    for (const char* limit : {"abc", "0", "-5", "12x"}) {
        std::string out;
        EXPECT_EQ(RunCommand(Zwirbel() + " --headless --max-ticks " + limit + " 2>&1", out), 2) << limit;
        EXPECT_NE(out.find(std::string("zwirbel: bad --max-ticks ") + limit), std::string::npos) << out;
        EXPECT_EQ(out.find("ticks:"), std::string::npos) << "no game was played: " << out;
    }
}

TEST(WindowProgram, AScreenThatCannotStartEndsWithCodeOne)
{
    struct Case {
        const char* name;
        const char* environment;
    };
    const Case cases[] = {
        {"unknown driver", "SDL_VIDEODRIVER=no-such-driver"},
        // SDL would pick its off-screen driver and the game would run where nobody sees it.
        {"no display", "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER"},
        {"off-screen driver asked for", "env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=offscreen"},
    };
    for (const Case& c : cases) {
        std::string out;
        // Empty standard input keeps the halt prompt from waiting for a key. Standard error is not
        // redirected here, so the message must arrive on standard output.
        int code = RunCommand(std::string(c.environment) + " " + Zwirbel() + " </dev/null", out);
        EXPECT_EQ(code, 1) << c.name;
        EXPECT_EQ(out.rfind("Graphics error: ", 0), 0u) << c.name << ": " << out;
        EXPECT_NE(out.find("\nPress any key to halt:"), std::string::npos) << c.name << ": " << out;
    }
}
