// Import of a 4 MiB prices.txt and a 4 MiB coupons.txt (parse and rebuild of the table, as the
// download threads do it) beside the sqlite3 shell's ".import" of the same rows into the same
// schema in one transaction. Prints the best of several runs, wall clock and processor time, and
// the ratios.
//
//   catalogue_import_bench [RUNS]
#include "addon/catalogue/CatalogueImport.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <time.h>

using namespace vantro;
using namespace vantro::test;

namespace {

constexpr std::size_t kFileSize = 4194303;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Lines of realistic shape until the file is just under the download limit.
std::string Generate(bool shops)
{
    std::string text;
    text.reserve(kFileSize);
    for (unsigned i = 0;; ++i) {
        std::string host = "shop" + std::to_string(i % 5000) + ".example";
        std::string line = shops ? host + "|^https?://(www\\.)?" + host + "/product/[0-9]+\\.html|//div[@id='main']/h1[1]|" +
                                       "https://" + host + "/|" + (i % 3 ? "de" : "en") + "|" + (i % 2 ? "shopping" : "pangora") + "\n"
                                 : host + "|" + std::to_string(i % 17) + "|" + std::to_string(i % 5) + "|" + std::to_string(100000 + i) + "\n";
        if (text.size() + line.size() > kFileSize)
            break;
        text += line;
    }
    return text;
}

struct OwnTimes {
    double parse = 0;
    double rebuild = 0;
    double cpu = 0;
    double total() const { return parse + rebuild; }
};

// Processor time of this thread: on a busy machine a fairer measure than the wall clock.
double ThreadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Processor time of all waited-for children so far.
double ChildrenCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct ShellTimes {
    double wall = 0;
    double cpu = 0;
};

OwnTimes TimeOwn(const std::filesystem::path& db, const std::string& text, bool shops, std::size_t& rows)
{
    std::filesystem::remove(db);
    std::wstring path = db.wstring();
    OwnTimes times;
    bool ok;
    double cpuStart = ThreadCpuSeconds();
    auto start = Clock::now();
    if (shops) {
        ShopList list;
        ParseShopLines(text.data(), text.size(), list);
        rows = list.size();
        auto parsed = Clock::now();
        ok = ImportShops(path, list);
        times.parse = Seconds(parsed - start);
        times.rebuild = Seconds(Clock::now() - parsed);
    } else {
        CouponList list;
        ParseCouponLines(text.data(), text.size(), list);
        rows = list.size();
        auto parsed = Clock::now();
        ok = ImportCoupons(path, list);
        times.parse = Seconds(parsed - start);
        times.rebuild = Seconds(Clock::now() - parsed);
    }
    times.cpu = ThreadCpuSeconds() - cpuStart;
    if (!ok) {
        std::fprintf(stderr, "import failed\n");
        std::exit(1);
    }
    return times;
}

ShellTimes TimeShell(const std::filesystem::path& db, const std::filesystem::path& file, bool shops)
{
    std::filesystem::remove(db);
    std::string script =
        std::string(shops ? "create table shops(name TEXT, detail TEXT, domposition TEXT, backlink TEXT, country TEXT, service TEXT);\n"
                          : "create table coupons(name TEXT, coupon TEXT, deal TEXT, link_id TEXT, visited BOOLEAN);\n") +
        ".mode list\n.separator |\nbegin transaction;\n.import " + file.string() + (shops ? " shops" : " coupons") +
        "\ncommit transaction;\n";
    double cpuStart = ChildrenCpuSeconds();
    auto start = Clock::now();
    ProcessResult result = RunProcess({"/usr/bin/sqlite3", db.string()}, std::chrono::minutes(5), script);
    ShellTimes times{Seconds(Clock::now() - start), ChildrenCpuSeconds() - cpuStart};
    if (result.exitCode != 0) {
        std::fprintf(stderr, "sqlite3 failed: %s\n", result.err.c_str());
        std::exit(1);
    }
    return times;
}

} // namespace

int main(int argc, char** argv)
{
    int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    if (!std::filesystem::exists("/usr/bin/sqlite3")) {
        std::printf("sqlite3 shell not installed (package sqlite3); skipped\n");
        return 0;
    }
    TempDir dir("catalogue-bench");
    for (bool shops : {true, false}) {
        std::string text = Generate(shops);
        // The coupons table has a fifth column the file does not fill; the shell's file gets
        // it as an explicit 'false' so both sides write the same rows.
        std::string shellText;
        if (shops) {
            shellText = text;
        } else {
            shellText.reserve(text.size() * 2);
            for (std::size_t p = 0; p < text.size();) {
                std::size_t lf = text.find('\n', p);
                shellText.append(text, p, lf - p).append("|false\n");
                p = lf + 1;
            }
        }
        std::filesystem::path file = WriteFile(dir / (shops ? "prices.txt" : "coupons.txt"), shellText);
        OwnTimes own{1e9, 1e9, 1e9};
        double ownCpu = 1e9;
        ShellTimes shell{1e9, 1e9};
        std::size_t rows = 0;
        for (int i = 0; i < runs; ++i) {
            OwnTimes run = TimeOwn(dir / "own.db", text, shops, rows);
            if (run.total() < own.total())
                own = run;
            ownCpu = std::min(ownCpu, run.cpu);
            ShellTimes s = TimeShell(dir / "shell.db", file, shops);
            shell.wall = std::min(shell.wall, s.wall);
            shell.cpu = std::min(shell.cpu, s.cpu);
        }
        std::printf("%-8s %zu bytes, %zu rows\n", shops ? "shops" : "coupons", text.size(), rows);
        std::printf("  import          %7.1f ms wall (parse %.1f, rebuild %.1f), %7.1f ms cpu\n", own.total() * 1000,
                    own.parse * 1000, own.rebuild * 1000, ownCpu * 1000);
        std::printf("  sqlite3 .import %7.1f ms wall, %7.1f ms cpu (the whole shell process)\n", shell.wall * 1000,
                    shell.cpu * 1000);
        std::printf("  ratio import / shell: wall %.2f, cpu %.2f (below 1: faster)\n", own.total() / shell.wall,
                    ownCpu / shell.cpu);
    }
    return 0;
}
