// The product-name extraction on a large product page beside xmllint's HTML parser and XPath
// on the same page and expression: median processor time of several runs, and their ratio.
// Processor time rather than wall time, so that a busy machine disturbs the comparison less.
//
// xmllint runs in a fresh process each time (its time includes starting and reading the file);
// so does the "fresh" column: one extraction in a forked child, the page already in memory.
// The "steady" column repeats the extraction in this process, as a browser that has shown many
// pages does; it also pays the allocator's deferred work of the earlier runs' frees, which a
// process that exits never does. The ratio is fresh / xmllint.
//
//   product_name_bench [RUNS]
#include "addon/services/ProductName.h"
#include "platform/text/Text.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kXPath = "//h1[@id='producttitle']/text()";
const char* const kName = "blue kettle xl 2000";

// A shop's product page of about TARGET bytes: navigation, a long list of related products
// with prices and reviews, the product's title half-way down.
std::string BodyMarkup(std::size_t target) {
    std::string body = "<div id=\"header\"><ul class=\"nav\">";
    for (int i = 0; i < 40; ++i)
        body += "<li><a href=\"/category/" + std::to_string(i) + "\">category " + std::to_string(i) + "</a></li>";
    body += "</ul></div>\n<div id=\"main\">";
    bool titled = false;
    for (int i = 0; body.size() < target; ++i) {
        if (!titled && body.size() > target / 2) {
            body += "<div class=\"product\"><h1 id=\"producttitle\">" + std::string(kName) + "</h1></div>";
            titled = true;
        }
        body += "<div class=\"item\" data-sku=\"" + std::to_string(100000 + i) + "\"><a href=\"/p/" +
                std::to_string(i) + ".html\"><img src=\"/img/" + std::to_string(i) +
                ".jpg\" alt=\"related product\" width=\"80\" height=\"80\"></a><span class=\"name\">related product " +
                std::to_string(i) + " &amp; accessories</span><p class=\"price\">eur " + std::to_string(10 + i % 90) +
                ".99</p><table class=\"specs\"><tr><td>colour</td><td>blue</td></tr><tr><td>size</td><td>" +
                std::to_string(i % 7) + " l</td></tr></table><p class=\"review\">a good kettle, boils fast; "
                "the lid could be better.</p></div>\n";
    }
    body += "</div><div id=\"footer\">&copy; 2009 kettle world</div>";
    return body;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double ThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One extraction in a forked child: its processor time in ms; negative when the name was wrong.
double FreshExtraction(const std::wstring& body, const std::wstring& xpath, const std::wstring& expected) {
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const double start = ThreadCpuMs();
        const bool right = vantro::ExtractProductNameFromMarkup(body, xpath) == expected;
        const double ms = right ? ThreadCpuMs() - start : -1;
        (void)!write(fds[1], &ms, sizeof ms);
        _exit(0);
    }
    close(fds[1]);
    double ms = -1;
    if (pid < 0 || read(fds[0], &ms, sizeof ms) != sizeof ms)
        ms = -1;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return ms;
}


// One xmllint run with its output discarded: its processor time in ms, or a negative value when
// it could not be run or failed.
double RunXmllint(const std::string& page) {
    std::vector<std::string> words = {"xmllint", "--html", "--xpath", kXPath, page};
    std::vector<char*> argv;
    for (auto& w : words)
        argv.push_back(w.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "xmllint", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return -1;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const auto dir = std::filesystem::temp_directory_path() / ("product-name-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    int status = 0;
    std::printf("processor time in ms, median of %d runs\n", runs);
    std::printf("%-8s %10s %10s %10s %8s\n", "page", "fresh", "steady", "xmllint", "ratio");
    for (const std::size_t mib : {1u, 5u}) {
        const std::string body = BodyMarkup(mib << 20);
        const std::string page = (dir / ("page-" + std::to_string(mib) + ".html")).string();
        std::ofstream(page) << "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" << kName
                            << "</title></head><body>" << body << "</body></html>\n";
        const std::wstring wideBody = platform::Utf8ToWide(body);
        const std::wstring xpath = platform::Utf8ToWide(kXPath);

        std::vector<double> fresh, ours, theirs;
        for (int i = 0; i < runs; ++i) {
            fresh.push_back(FreshExtraction(wideBody, xpath, platform::Utf8ToWide(kName)));
            if (fresh.back() < 0) {
                std::fprintf(stderr, "product_name_bench: wrong name on the %zu MiB page\n", mib);
                status = 1;
            }
        }
        for (int i = 0; i < runs; ++i) {
            const double start = ThreadCpuMs();
            const std::wstring name = vantro::ExtractProductNameFromMarkup(wideBody, xpath);
            ours.push_back(ThreadCpuMs() - start);
            if (name != platform::Utf8ToWide(kName)) {
                std::fprintf(stderr, "product_name_bench: wrong name on the %zu MiB page\n", mib);
                status = 1;
            }
        }
        bool xmllint = true;
        for (int i = 0; i < runs && xmllint; ++i) {
            const double ms = RunXmllint(page);
            xmllint = ms >= 0;
            theirs.push_back(ms);
        }
        if (!xmllint) {
            std::printf("%3zu MiB  %10.2f %10.2f %10s %8s\n", mib, Median(fresh), Median(ours), "n/a", "n/a");
            std::fprintf(stderr, "product_name_bench: xmllint (libxml2-utils) could not be run\n");
            continue;
        }
        std::printf("%3zu MiB  %10.2f %10.2f %10.2f %8.2f\n", mib, Median(fresh), Median(ours), Median(theirs),
                    Median(fresh) / Median(theirs));
    }
    if (!std::getenv("PRODUCT_NAME_BENCH_KEEP")) std::filesystem::remove_all(dir); else std::printf("pages kept in %s\n", dir.c_str());
    return status;
}
