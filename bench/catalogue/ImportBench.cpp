// vantro-catalogue beside the sqlite3 shell, as whole processes, at 1 000, 10 000 and 100 000
// rows:
//   import  "vantro-catalogue import" of a prices.txt and a coupons.txt of that many lines each
//           against the shell's ".import" of the same lines into the same tables, one
//           transaction per table;
//   lookup  "vantro-catalogue lookup" of a product page URL against the shell running the
//           page check's bare statements (the table check and the shop selection).
// Prints the median of several runs: wall clock, processor time (user and system) and peak
// resident memory of the process, and the ratios ours / shell.
//
//   catalogue_import_bench [RUNS] [ROWS...]
#include "tests/support/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

using namespace vantro::test;

namespace {

using Clock = std::chrono::steady_clock;

struct Cost {
    double wallMs = 0;
    double cpuMs = 0;
    double rssMb = 0;
};

double Ms(const timeval& t)
{
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_usec) / 1000.0;
}

// Runs the program once with its output thrown away; its cost.
Cost RunOnce(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = Clock::now();
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    Cost cost;
    cost.wallMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", args[0]);
        std::exit(1);
    }
    cost.cpuMs = Ms(usage.ru_utime) + Ms(usage.ru_stime);
    cost.rssMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return cost;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The median cost of runs, prepare (not timed) before each.
Cost Measure(int runs, const std::vector<std::string>& argv, const std::function<void()>& prepare)
{
    std::vector<double> wall, cpu, rss;
    for (int i = 0; i < runs; ++i) {
        prepare();
        Cost c = RunOnce(argv);
        wall.push_back(c.wallMs);
        cpu.push_back(c.cpuMs);
        rss.push_back(c.rssMb);
    }
    return {Median(wall), Median(cpu), Median(rss)};
}

std::string Host(std::size_t i)
{
    return "s" + std::to_string(i) + ".test";
}

// Writes text to a file line by line, so that this process stays small: a child's peak memory
// counts this process's peak as well (see main).
class LineFile {
public:
    explicit LineFile(const std::filesystem::path& path) : m_file(std::fopen(path.c_str(), "w")) {}
    ~LineFile() { std::fclose(m_file); }
    LineFile(const LineFile&) = delete;
    LineFile& operator=(const LineFile&) = delete;
    void Put(const std::string& text) { std::fputs(text.c_str(), m_file); }

private:
    std::FILE* m_file;
};

// n lines of each file; the shell's coupons get the fifth column as an explicit 'false', so
// both sides write the same rows.
void WriteCatalogueFiles(const TempDir& dir, std::size_t n)
{
    {
        LineFile shops(dir / "prices.txt"), coupons(dir / "coupons.txt"), shellCoupons(dir / "coupons-shell.txt");
        for (std::size_t i = 0; i < n; ++i) {
            shops.Put(Host(i) + "|/p/\\d+|//h1||" + (i % 3 ? "de" : "en") + "|shopping\n");
            std::string coupon = Host(i) + "|" + std::to_string(i % 17) + "|" + std::to_string(i % 5) + "|" +
                                 std::to_string(100000 + i);
            coupons.Put(coupon + "\n");
            shellCoupons.Put(coupon + "|false\n");
        }
    }
    WriteFile(dir / "import.sql",
              "create table shops(name TEXT, detail TEXT, domposition TEXT, backlink TEXT, country TEXT, service TEXT);\n"
              "create table coupons(name TEXT, coupon TEXT, deal TEXT, link_id TEXT, visited BOOLEAN);\n"
              ".mode list\n.separator |\n"
              "begin transaction;\n.import " + (dir / "prices.txt").string() + " shops\ncommit transaction;\n"
              "begin transaction;\n.import " + (dir / "coupons-shell.txt").string() + " coupons\ncommit transaction;\n");
}

// This process's peak resident memory in MB.
double OwnPeakMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void PrintRow(std::size_t rows, const char* what, const Cost& ours, const Cost& shell)
{
    std::printf("%7zu  %-6s  %8.1f %8.1f %6.1f   %8.1f %8.1f %6.1f   %5.2f %5.2f %5.2f\n", rows, what, ours.wallMs,
                ours.cpuMs, ours.rssMb, shell.wallMs, shell.cpuMs, shell.rssMb, ours.wallMs / shell.wallMs,
                ours.cpuMs / shell.cpuMs, ours.rssMb / shell.rssMb);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<std::size_t> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(static_cast<std::size_t>(std::atol(argv[i])));
    if (sizes.empty())
        sizes = {1000, 10000, 100000};
    if (!std::filesystem::exists("/usr/bin/sqlite3")) {
        std::printf("sqlite3 shell not installed (package sqlite3); skipped\n");
        return 0;
    }
    const std::string tool = BuildProgram("vantro-catalogue").string();
    // A started program's peak memory is at least this process's own peak (the kernel carries
    // it over when the child replaces itself with the program), hence the small files above.
    std::printf("median of %d runs; ms wall, ms cpu (user + system), MB peak resident (at least %.1f)\n", runs,
                OwnPeakMb());
    std::printf("%7s  %-6s  %24s   %24s   %17s\n", "rows", "", "vantro-catalogue", "sqlite3 shell", "ours / shell");
    for (std::size_t n : sizes) {
        TempDir dir("catalogue-bench");
        WriteCatalogueFiles(dir, n);
        const std::string ownDb = (dir / "own.db").string();
        const std::string shellDb = (dir / "shell.db").string();
        Cost ownImport = Measure(runs,
                                 {tool, "import", "--db", ownDb, "--shops", (dir / "prices.txt").string(), "--coupons",
                                  (dir / "coupons.txt").string()},
                                 [&] { std::filesystem::remove(ownDb); });
        Cost shellImport = Measure(runs, {"/usr/bin/sqlite3", shellDb, ".read " + (dir / "import.sql").string()},
                                   [&] { std::filesystem::remove(shellDb); });
        PrintRow(n, "import", ownImport, shellImport);

        // A host near the end of the table: both sides scan it whole anyway (it has no index).
        const std::string host = Host(n - 2);
        Cost ownLookup =
            Measure(runs, {tool, "lookup", "--db", ownDb, "--lang", "de", "http://" + host + "/p/12"}, [] {});
        Cost shellLookup = Measure(runs,
                                   {"/usr/bin/sqlite3", ownDb,
                                    "select count(*) from sqlite_master where type='table' and name='shops'; "
                                    "select * from shops where name='" + host + "' and country='de';"},
                                   [] {});
        PrintRow(n, "lookup", ownLookup, shellLookup);
    }
    return 0;
}
