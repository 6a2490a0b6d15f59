// vantro-browser: a web browser on Chromium that loads browser helpers the way the old browser
// did, and hosts their status-bar panes and explorer bars.
//
//   vantro-browser [--window | --headless] [--protected-mode] [--screenshot FILE] [--size WxH]
//                  [--verbose] [--timeout SECONDS] [--do STEP]... [URL]
//
// With a display (DISPLAY set) and neither --headless nor --screenshot nor steps, it opens
// its desktop window: the whole browser (address line, tabs, explorer bar, page, status bar
// with the pane) for a person to use with mouse and keys, until the window is closed.
// --window asks for that window and fails without a display. Otherwise it runs headless. With
// --screenshot it waits until the page is done, writes the picture of the whole window and
// ends. Steps run in order on the active tab, for scripts and the demo:
//   wait               until the page and every handler of its events are done
//   shot FILE          the window picture (chrome and page) as PNG
//   click SELECTOR     click the first element matching the CSS selector, then wait
//   open URL           navigate the active tab, then wait
//   report             print the tabs, the pane text, the explorer bar and the overlay
// Headless without steps or --screenshot it runs until it receives SIGTERM or SIGINT.
#include "host/BrowserWindow.h"
#include "host/DesktopWindow.h"
#include "platform/shellwindows/ShellWindows.h"
#include "platform/text/Text.h"

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <clocale>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <thread>

using namespace host;
using namespace std::chrono_literals;

namespace {

int Usage(const std::string& problem)
{
    std::cerr << "vantro-browser: " << problem << "\n"
              << "usage: vantro-browser [--window | --headless] [--protected-mode] [--screenshot FILE] [--size WxH]\n"
              << "                      [--verbose] [--timeout SECONDS] [--do STEP]... [URL]\n"
              << "steps: wait | shot FILE | click SELECTOR | open URL | report\n";
    return 2;
}

std::atomic<bool> g_stop{false};

void Report(CBrowserWindow& window)
{
    auto tabs = window.Tabs();
    for (CTab* tab : tabs) {
        auto done = tab->CompletedDocuments();
        std::cout << "tab " << tab->Number() << (tab == window.ActiveTab() ? " (active)" : "") << ": "
                  << (done.empty() ? std::string("(nothing loaded)") : done.back()) << "\n";
    }
    CTab* tab = window.ActiveTab();
    if (!tab) return;
    std::wstring pane = tab->PaneText();
    std::cout << "  status pane: " << (pane.empty() ? "(none)" : platform::WideToUtf8(pane)) << "\n";
    std::wstring band = tab->BandText();
    std::cout << "  explorer bar: " << (tab->BandVisible() ? (band.empty() ? "(empty)" : platform::WideToUtf8(band)) : "(closed)")
              << "\n";
    try {
        Json overlay = tab->Page().Evaluate(
            "(() => { const v = document.getElementById('vantro'); if (!v) return null;"
            " const rows = [...document.querySelectorAll('#vantroItemsTable tr')]"
            "   .filter(r => r.style.display !== 'none' && r.querySelector('a'))"
            "   .map(r => [...r.querySelectorAll('td')].map(td => td.innerText.trim() ||"
            "        (td.querySelector('img') ? td.querySelector('img').alt : '')).filter(Boolean).join(' | '));"
            " const coupon = document.getElementById('vantroCoupon');"
            " return {shown: getComputedStyle(v).display !== 'none', rows: rows,"
            "         coupon: coupon ? coupon.innerText.replace(/\\s+/g, ' ').trim() : ''}; })()");
        if (overlay.is_null()) {
            std::cout << "  overlay: (none)\n";
        } else {
            std::cout << "  overlay: " << (overlay.value("shown", false) ? "shown" : "hidden") << ", "
                      << overlay["rows"].size() << " offers\n";
            if (!overlay.value("coupon", std::string()).empty())
                std::cout << "    coupons: " << overlay["coupon"].get<std::string>() << "\n";
            for (const auto& row : overlay["rows"]) std::cout << "    " << row.get<std::string>() << "\n";
        }
    } catch (const platform::cdp::CCdpError&) {
        std::cout << "  overlay: (page not readable)\n";
    }
}

bool Wait(CTab* tab, size_t before, std::chrono::seconds timeout)
{
    return tab->WaitForDocument(before, {}, timeout);
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    BrowserOptions options;
    const char* display = std::getenv("DISPLAY");
    options.headless = true;
    std::string screenshot, url;
    std::vector<std::pair<std::string, std::string>> steps;
    std::chrono::seconds timeout = 90s;
    enum class Want { Default, Desktop, Headless } wanted = Want::Default;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&](const char* what) -> std::string {
            if (i + 1 >= argc) {
                std::exit(Usage(std::string(what) + " needs a value"));
            }
            return argv[++i];
        };
        if (arg == "--window") {
            if (!display || !*display) return Usage("--window needs a display (DISPLAY is not set)");
            wanted = Want::Desktop;
        } else if (arg == "--headless") {
            wanted = Want::Headless;
        } else if (arg == "--protected-mode") {
            options.protectedMode = true;
        } else if (arg == "--screenshot") {
            screenshot = value("--screenshot");
        } else if (arg == "--verbose") {
            options.verbose = true;
        } else if (arg == "--size") {
            std::string size = value("--size");
            int w = 0, h = 0;
            if (std::sscanf(size.c_str(), "%dx%d", &w, &h) != 2 || w < 320 || h < 240 || w > 4096 || h > 4096)
                return Usage("bad --size, expected WxH between 320x240 and 4096x4096");
            options.width = w;
            options.height = h;
        } else if (arg == "--timeout") {
            int seconds = std::atoi(value("--timeout").c_str());
            if (seconds <= 0) return Usage("bad --timeout");
            timeout = std::chrono::seconds(seconds);
        } else if (arg == "--do") {
            std::string step = value("--do");
            auto space = step.find(' ');
            std::string name = step.substr(0, space), rest = space == std::string::npos ? "" : step.substr(space + 1);
            if (name != "wait" && name != "shot" && name != "click" && name != "open" && name != "report")
                return Usage("unknown step " + name);
            if ((name == "shot" || name == "click" || name == "open") && rest.empty()) return Usage(name + " needs a value");
            steps.emplace_back(name, rest);
        } else if (arg == "--help" || arg == "-h") {
            Usage("help");
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage("unknown option " + arg);
        } else if (url.empty()) {
            url = arg;
        } else {
            return Usage("only one address");
        }
    }

    // SIGTERM and SIGINT (also the shell's request to quit a window) end the browser in order:
    // every helper is detached and Chromium is closed.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        sigwait(&signals, &received);
        g_stop = true;
    }).detach();

    if (wanted == Want::Desktop && (!screenshot.empty() || !steps.empty()))
        return Usage("--window is for a person: not with --screenshot or --do");
    bool interactive = steps.empty() && screenshot.empty();
    bool openDesktop = wanted == Want::Desktop || (wanted == Want::Default && interactive && display && *display);

    int status = 0;
    try {
        CBrowserWindow window(options);
        platform::shellwindows::CRegisteredWindow registered("Vantro browser");
        CTab* tab = window.OpenTab(url);
        if (!screenshot.empty() && steps.empty()) {
            steps.emplace_back("wait", "");
            steps.emplace_back("shot", screenshot);
        }
        if (openDesktop) {
            std::unique_ptr<CDesktopWindow> desktop;
            try {
                desktop = std::make_unique<CDesktopWindow>(window);
            } catch (const std::runtime_error& e) {
                // Asked for: a failure. Merely possible: the browser runs headless instead.
                if (wanted == Want::Desktop) throw;
                std::cerr << "vantro-browser: " << e.what() << "; running headless\n";
            }
            if (desktop) {
                desktop->Run(g_stop);
                desktop.reset();
                interactive = false;
            }
        }
        if (!url.empty() && !steps.empty() && steps.front().first != "wait") steps.insert(steps.begin(), {"wait", ""});
        for (const auto& [name, arg] : steps) {
            if (g_stop) break;
            tab = window.ActiveTab();
            if (!tab) break;
            if (name == "wait") {
                if (!Wait(tab, 0, timeout)) {
                    std::cerr << "vantro-browser: the page did not finish loading\n";
                    status = 1;
                }
            } else if (name == "shot") {
                if (!window.Screenshot(arg)) {
                    std::cerr << "vantro-browser: cannot write " << arg << "\n";
                    status = 1;
                }
            } else if (name == "click") {
                size_t before = tab->CompletedDocuments().size();
                size_t tabs = window.Tabs().size();
                if (!tab->Click(arg)) {
                    std::cerr << "vantro-browser: nothing matches " << arg << "\n";
                    status = 1;
                    continue;
                }
                // What the click leads to: a page in this tab, a new tab, or nothing.
                auto deadline = std::chrono::steady_clock::now() + timeout;
                while (std::chrono::steady_clock::now() < deadline && !g_stop) {
                    if (window.Tabs().size() > tabs) {
                        CTab* opened = window.ActiveTab();
                        opened->WaitForDocument(0, {}, timeout);
                        break;
                    }
                    if (tab->WaitForDocument(before, {}, 200ms)) break;
                    if (std::chrono::steady_clock::now() + timeout - deadline > 3s) {
                        tab->Sync();
                        break;
                    }
                }
            } else if (name == "open") {
                size_t before = tab->CompletedDocuments().size();
                tab->Navigate(arg);
                if (!Wait(tab, before, timeout)) {
                    std::cerr << "vantro-browser: " << arg << " did not finish loading\n";
                    status = 1;
                }
            } else if (name == "report") {
                Report(window);
            }
        }
        while (interactive && !g_stop && window.Connection()->IsAlive()) std::this_thread::sleep_for(100ms);
        window.Close();
    } catch (const std::exception& e) {
        std::cerr << "vantro-browser: " << e.what() << "\n";
        return 1;
    }
    return status;
}
