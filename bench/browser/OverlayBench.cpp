// A product page in vantro-browser with the add-on and the same page without it, side by side:
// from the page's BeforeNavigate2 until its DocumentComplete handlers have returned and the
// page has carried out what they wrote (the page check, the price service and the overlay run
// inside them), on product pages of 100 KiB and 1 MiB with the price service answering at once; and
// the memory (PSS) of each browser with its Chromium processes: several samples after every
// round, once the last page has settled, and as many again once each side's page has had its
// garbage collected (the script heap of a page that handled megabytes of markup shrinks only
// when the page's collector next runs); and of those the browser process's own share.
//
// Each side is a browser process of its own (this program with --serve), so that the memory
// of one is not the other's. The loads alternate between the two sides, the first side
// changing every round; the medians are printed.
//
//   bench_overlay [ROUNDS]            (default 7; one more load per side warms it up)
//   bench_overlay --json [ROUNDS]     the same as one JSON object, for scripts/bench.sh
//   bench_overlay --serve addon|plain one side: reads "load PAD RUN", "memory" and "collect" lines
#include "host/Heap.h"
#include "tests/browser/World.h"

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

using vantro::test::CWorld;
using vantro::test::WorldOptions;

namespace {

const long kPads[] = {100L * 1024, 1024L * 1024};

double Median(std::vector<double> values)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// --- one side -------------------------------------------------------------------------------

// A file of /proc/PID, empty when the process is gone (also while it is read: the streams of
// the library throw then).
std::string ReadProcFile(int pid, const char* name)
{
    std::string text;
    int fd = open(("/proc/" + std::to_string(pid) + "/" + name).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return text;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    close(fd);
    return text;
}

// The process's parent id and command name from /proc/PID/stat.
bool ReadStat(int pid, int& parent, std::string& name)
{
    std::string text = ReadProcFile(pid, "stat");
    size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return false;
    name = text.substr(open + 1, close - open - 1);
    std::istringstream rest(text.substr(close + 2));
    std::string state;
    rest >> state >> parent;
    return true;
}

// Memory samples after each round: a pause for the last page to settle, then this many samples
// of each side, this far apart.
constexpr int kSettleMs = 300;
constexpr int kPssSamplesPerRound = 5;
constexpr int kSampleGapMs = 100;

long PssKiB(int pid)
{
    std::istringstream in(ReadProcFile(pid, "smaps_rollup"));
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("Pss:", 0) == 0) return std::atol(line.c_str() + 4);
    return 0;
}

// PSS of this process and every process below it except the test server, which stands for
// the outside world; `own` gets this process's share.
long BrowserPssKiB(long* own = nullptr)
{
    std::map<int, std::vector<int>> children;
    std::map<int, std::string> names;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* entry = readdir(proc)) {
            int pid = std::atoi(entry->d_name);
            int parent = 0;
            std::string name;
            if (pid > 0 && ReadStat(pid, parent, name)) {
                children[parent].push_back(pid);
                names[pid] = name;
            }
        }
        closedir(proc);
    }
    long total = 0;
    std::vector<int> pending = {getpid()};
    while (!pending.empty()) {
        int pid = pending.back();
        pending.pop_back();
        if (names[pid].rfind("vantro-devserv", 0) == 0) continue;
        long pss = PssKiB(pid);
        if (own && pid == getpid()) *own = pss;
        total += pss;
        for (int child : children[pid]) pending.push_back(child);
    }
    return total;
}

int Serve(bool withAddon)
{
    host::SetHeapForPages();  // as vantro-browser's own start does
    WorldOptions options;
    options.registerAddon = withAddon;
    CWorld world(options);
    host::CTab* tab = world.Open("");
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        std::istringstream words(line);
        std::string command;
        words >> command;
        if (command == "load") {
            long pad = 0;
            int run = 0;
            words >> pad >> run;
            // Two products by turns, so that every load is a fresh product page.
            std::string url = world.Product("kettleworld", run % 2 ? "steel-teapot-classic" : "blue-kettle-xl-2000") +
                              "?pad=" + std::to_string(pad) + "&run=" + std::to_string(run);
            if (!world.Load(*tab, url)) {
                std::cout << "failed" << std::endl;
                continue;
            }
            int rows = world.OverlayRows(*tab);  // answered after the handlers' writes were carried out
            auto times = tab->LastPageTimes();
            double handlers = std::max(times.handlersMs, times.writtenMs);
            std::cout << "loaded " << times.loadMs + handlers << " " << rows << " " << handlers << std::endl;
        } else if (command == "memory") {
            long own = 0;
            long total = BrowserPssKiB(&own);
            std::cout << "pss " << total << " " << own << std::endl;
        } else if (command == "collect") {
            // The page's own collector, run to the end.
            try {
                tab->Page().Session().Call("HeapProfiler.collectGarbage");
            } catch (const platform::cdp::CCdpError&) {
            }
            std::cout << "collected" << std::endl;
        } else if (command == "quit") {
            break;
        }
    }
    return 0;
}

// --- both sides -----------------------------------------------------------------------------

class CSide {
public:
    CSide(const char* self, bool withAddon)
    {
        int in[2], out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) std::exit(1);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string side = withAddon ? "addon" : "plain";
        char* argv[] = {const_cast<char*>(self), const_cast<char*>("--serve"), side.data(), nullptr};
        if (posix_spawn(&m_pid, self, &actions, nullptr, argv, environ) != 0) std::exit(1);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        m_to = fdopen(in[1], "w");
        m_from = fdopen(out[0], "r");
    }
    ~CSide()
    {
        if (m_to) {
            std::fputs("quit\n", m_to);
            std::fclose(m_to);
        }
        if (m_from) std::fclose(m_from);
        if (m_pid > 0) waitpid(m_pid, nullptr, 0);
    }
    // Sends a line and reads the answer's words.
    std::vector<std::string> Ask(const std::string& line)
    {
        if (!line.empty()) {
            std::fputs((line + "\n").c_str(), m_to);
            std::fflush(m_to);
        }
        char buffer[256];
        if (!std::fgets(buffer, sizeof buffer, m_from)) return {};
        std::istringstream words(buffer);
        std::vector<std::string> out;
        for (std::string w; words >> w;) out.push_back(w);
        return out;
    }

private:
    pid_t m_pid = -1;
    FILE* m_to = nullptr;
    FILE* m_from = nullptr;
};

struct Sample {
    std::vector<double> ms;
    std::vector<double> handlerMs;  // of it, from DocumentComplete on
    int rows = -1;
};

bool Load(CSide& side, long pad, int run, Sample& sample, bool keep)
{
    std::vector<std::string> answer = side.Ask("load " + std::to_string(pad) + " " + std::to_string(run));
    if (answer.size() != 4 || answer[0] != "loaded") return false;
    if (keep) {
        sample.ms.push_back(std::atof(answer[1].c_str()));
        sample.handlerMs.push_back(std::atof(answer[3].c_str()));
    }
    sample.rows = std::atoi(answer[2].c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Run from anywhere: the world's scripts and programs are the ones of this build.
    setenv("VANTRO_SOURCE_DIR", VANTRO_BENCH_SOURCE_DIR, 0);
    setenv("VANTRO_BUILD_DIR", VANTRO_BENCH_BUILD_DIR, 0);
    setenv("LC_ALL", "C.UTF-8", 1);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 2 && args[0] == "--serve") return Serve(args[1] == "addon");
    bool json = !args.empty() && args[0] == "--json";
    if (json) args.erase(args.begin());
    int rounds = args.empty() ? 7 : std::max(1, std::atoi(args[0].c_str()));

    char self[4096] = {};
    if (readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return 1;
    CSide with(self, true);
    CSide without(self, false);
    if (with.Ask("").empty() || without.Ask("").empty()) {
        std::fprintf(stderr, "bench_overlay: a browser did not start\n");
        return 1;
    }
    std::map<long, Sample> withSamples, withoutSamples;
    // Memory samples of each side: as the pages settled, and after their garbage was collected;
    // the browser and its Chromium, and this side's browser process alone.
    struct Memory {
        std::vector<double> settled, collected, own;
    } withMemory, withoutMemory;
    auto pss = [](CSide& side, std::vector<double>& samples, std::vector<double>* own) {
        std::vector<std::string> answer = side.Ask("memory");
        if (answer.size() != 3) return;
        samples.push_back(std::atof(answer[1].c_str()) / 1024);
        if (own) own->push_back(std::atof(answer[2].c_str()) / 1024);
    };
    auto sampleBoth = [&](bool collected) {
        for (int i = 0; i < kPssSamplesPerRound; ++i) {
            pss(with, collected ? withMemory.collected : withMemory.settled, collected ? nullptr : &withMemory.own);
            pss(without, collected ? withoutMemory.collected : withoutMemory.settled, collected ? nullptr : &withoutMemory.own);
            std::this_thread::sleep_for(std::chrono::milliseconds(kSampleGapMs));
        }
    };
    int run = 0;
    for (int round = 0; round <= rounds; ++round) {
        for (long pad : kPads) {
            ++run;
            bool keep = round > 0;  // round 0 warms both browsers up
            bool ok = round % 2 ? Load(without, pad, run, withoutSamples[pad], keep) && Load(with, pad, run, withSamples[pad], keep)
                                : Load(with, pad, run, withSamples[pad], keep) && Load(without, pad, run, withoutSamples[pad], keep);
            if (!ok) {
                std::fprintf(stderr, "bench_overlay: a page did not load\n");
                return 1;
            }
        }
        if (round > 0) {
            // The renderers' memory moves by megabytes while a page settles: after a pause,
            // several samples of each side by turns; then the same once both pages' garbage is
            // collected.
            std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));
            sampleBoth(false);
            with.Ask("collect");
            without.Ask("collect");
            sampleBoth(true);
        }
    }
    const double withPss = Median(withMemory.settled), withoutPss = Median(withoutMemory.settled);
    const double withCollected = Median(withMemory.collected), withoutCollected = Median(withoutMemory.collected);
    const double withOwn = Median(withMemory.own), withoutOwn = Median(withoutMemory.own);

    if (json) {
        std::printf("{\"rounds\": %d, \"pages\": [", rounds);
        bool first = true;
        for (long pad : kPads) {
            std::printf("%s{\"bytes\": %ld, \"with\": %.1f, \"without\": %.1f, \"with_handlers\": %.1f, \"offers\": %d}",
                        first ? "" : ", ", pad, Median(withSamples[pad].ms), Median(withoutSamples[pad].ms),
                        Median(withSamples[pad].handlerMs), withSamples[pad].rows);
            first = false;
        }
        std::printf("], \"pss_with_mib\": %.1f, \"pss_without_mib\": %.1f, \"pss_collected_with_mib\": %.1f,"
                    " \"pss_collected_without_mib\": %.1f, \"pss_own_with_mib\": %.1f, \"pss_own_without_mib\": %.1f}\n",
                    withPss, withoutPss, withCollected, withoutCollected, withOwn, withoutOwn);
        return 0;
    }
    std::printf("median of %d loads per side, from BeforeNavigate2 until what the handlers of DocumentComplete wrote"
                " stood in the page (of it, from DocumentComplete on)\n",
                rounds);
    std::printf("%-10s %22s %16s %8s %8s\n", "page", "add-on (ms)", "no add-on (ms)", "ratio", "offers");
    for (long pad : kPads) {
        double a = Median(withSamples[pad].ms), b = Median(withoutSamples[pad].ms);
        std::printf("%-10s %13.1f (%5.1f) %16.1f %8.2f %8d\n", pad >= 1024 * 1024 ? "1 MiB" : "100 KiB", a,
                    Median(withSamples[pad].handlerMs), b, b > 0 ? a / b : 0, withSamples[pad].rows);
    }
    std::printf("memory (PSS of the browser and its Chromium, median of %d samples after each settled round): add-on %.1f MiB, no add-on %.1f MiB,"
                " difference %+.1f MiB\n",
                kPssSamplesPerRound, withPss, withoutPss, withPss - withoutPss);
    std::printf("  the same once the pages' garbage is collected: add-on %.1f MiB, no add-on %.1f MiB, difference %+.1f MiB\n",
                withCollected, withoutCollected, withCollected - withoutCollected);
    std::printf("  of it the browser process itself (the module, its libraries and heap): add-on %.1f MiB, no add-on %.1f MiB,"
                " difference %+.1f MiB\n",
                withOwn, withoutOwn, withOwn - withoutOwn);
    return 0;
}
