// zwirbel: the arcade game in a window, or headless from a script of inputs.
//
//   zwirbel                                   play in a window
//   zwirbel --headless [--script FILE] [--max-ticks N] [--trace]
//                                             play off-screen; the script presses keys and
//                                             writes screenshots; the scores are printed last;
//                                             --trace prints each screen change with its tick
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "game/Game.h"
#include "game/Headless.h"
#include "game/SdlIo.h"

using namespace zwirbel;

namespace {

// Exit code 2 stands for a bad command line or an unusable script; a window that fails to open
// gives 1.
int Usage()
{
    std::fprintf(stderr, "usage: zwirbel [--headless [--script FILE] [--max-ticks N] [--trace]]\n");
    return 2;
}

void PrintScores(const CZwirbel& game)
{
    std::printf("scores:");
    for (int i = 0; i < CZwirbel::kPlayers; ++i) {
        const CPlayer& p = game.Players()[static_cast<size_t>(i)];
        // Players who did not join are left out but keep their numbers, which start at 0, so a
        // line may read "scores: player0=7 player2=3".
        if (p.joined)
            std::printf(" player%d=%d", i, p.score);
    }
    std::printf("\n");
}

// The switch has no default, which lets a compiler warn when a new state lacks a name; "?" covers
// values outside the enumeration.
const char* StateName(GameState state)
{
    switch (state) {
    case GameState::Title: return "title";
    case GameState::Joining: return "joining";
    case GameState::Round: return "round";
    case GameState::BetweenRounds: return "between-rounds";
    case GameState::FinalBoard: return "final-board";
    case GameState::Closing: return "closing";
    case GameState::Exit: return "exit";
    }
    return "?";
}

// Plays one game off-screen and returns its exit code. Ticks and scores go to stdout, trace and
// errors to stderr, so the results can be captured on their own. Without a path the script stays
// as constructed but is still applied.
int RunHeadless(const std::string& scriptPath, long maxTicks, bool trace)
{
    CInputScript script;
    if (!scriptPath.empty()) {
        std::ifstream in(scriptPath);
        if (!in) {
            std::fprintf(stderr, "zwirbel: cannot read %s\n", scriptPath.c_str());
            return 2;
        }
        std::stringstream text;
        text << in.rdbuf();
        std::string error;
        if (!script.Parse(text.str(), error)) {
            std::fprintf(stderr, "zwirbel: %s: %s\n", scriptPath.c_str(), error.c_str());
            return 2;
        }
    }
    CControls controls;
    // The callback needs io, and io's constructor needs the callback. The pointer breaks this
    // circle: it is captured by reference and filled in below, so the callback must not run before
    // then.
    CHeadlessIo* ioPointer = nullptr;
    CHeadlessIo io(
        [&](long tick, const CSurface& screen, CControls& c) {
            // When Apply returns false, the callback leaves by throwing CQuit, as it has no return
            // value to stop the game with.
            if (!script.Apply(tick, screen, c, *ioPointer))
                throw CQuit{};
        },
        maxTicks);
    ioPointer = &io;
    CZwirbel game(io, controls);
    // Set before Run, so that changes are traced from the start. The handler refers to io, which
    // is declared before the game and therefore outlives it.
    if (trace)
        game.onState = [&](GameState state) { std::fprintf(stderr, "tick %ld: %s\n", io.Ticks(), StateName(state)); };
    int code = game.Run();
    std::printf("ticks: %ld\n", io.Ticks());
    PrintScores(game);
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    bool headless = false;
    bool trace = false;
    std::string script;
    long maxTicks = 5'000'000;
    // An option that needs a value but comes last, such as a final --script, fails its test and
    // ends in the usage text.
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--headless")
            headless = true;
        else if (arg == "--script" && i + 1 < argc)
            script = argv[++i];
        else if (arg == "--trace")
            trace = true;
        else if (arg == "--max-ticks" && i + 1 < argc) {
            const char* text = argv[++i];
            char* end = nullptr;
            errno = 0;
            maxTicks = std::strtol(text, &end, 10);
            // The whole argument must be a number above 0: an empty text, "100x", "0", "-5" and
            // values too large for a long are refused.
            if (end == text || *end != '\0' || errno != 0 || maxTicks <= 0) {
                std::fprintf(stderr, "zwirbel: bad --max-ticks %s: expected a number of ticks above 0\n", text);
                return 2;
            }
        } else
            return Usage();
    }
    // The script, the tick limit and the trace have an effect only here; the window game ignores
    // them.
    if (headless)
        return RunHeadless(script, maxTicks, trace);

    CSdlIo io;
    std::string error;
    if (!io.Open(error)) {
        std::printf("Graphics error: %s\n", error.c_str());
        std::printf("Press any key to halt:");
        // The prompt has no line end, so it is flushed to be visible before the wait.
        std::fflush(stdout);
        std::getchar();
        return 1;
    }
    CControls controls;
    CZwirbel game(io, controls);
    return game.Run();
}
