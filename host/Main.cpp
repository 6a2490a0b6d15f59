// vantro-browser: a web browser on Chromium that loads browser helpers the way the old browser
// did, and hosts their status-bar panes and explorer bars.
//
//   vantro-browser [--window | --headless] [--protected-mode] [--screenshot FILE] [--size WxH]
//                  [--verbose] [--timeout SECONDS] [--chromium PATH] [--profile DIR | --temp-profile]
//                  [--host-rules RULES] [--do STEP]... [URL]
//
// The profile (cookies, history) lasts in the user's data folder, one per protected-mode
// level, unless --profile names another or --temp-profile asks for a throw-away one; names
// resolve as the system resolves them unless --host-rules gives Chromium resolver rules (the
// tests and the demo map *.test to 127.0.0.1). VANTRO_CHROMIUM, VANTRO_BROWSER_PROFILE
// (a folder or "temp") and VANTRO_HOST_RULES set the same from the environment.
//
// With a display (DISPLAY set) and neither --headless nor --screenshot nor steps, it opens
// its desktop window: the whole browser (address line, tabs, explorer bar, page, status bar
// with the pane) for a person to use with mouse and keys, until the window is closed.
// --window asks for that window and fails without a display. Otherwise it runs headless. With
// --screenshot it waits until the page is done (after --do steps: until the last step is
// done), writes the picture of the whole window and ends. Steps run in order on the active
// tab, for scripts and the demo:
//   wait               until the page and every handler of its events are done
//   shot FILE          the window picture (chrome and page) as PNG
//   click SELECTOR     click the first element matching the CSS selector, then wait
//   open URL           navigate the active tab, then wait
//   report             print the tabs, the pane text, the explorer bar and the overlay
// Headless without steps or --screenshot it runs until it receives SIGTERM or SIGINT.
#include "host/BrowserWindow.h"
#include "host/DesktopWindow.h"
#include "host/Heap.h"
#include "platform/shellwindows/ShellWindows.h"
#include "platform/text/Text.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

using namespace host;
using namespace std::chrono_literals;

namespace {

int Usage(const std::string& problem)
{
    std::cerr << "vantro-browser: " << problem << "\n"
              << "usage: vantro-browser [--window | --headless] [--protected-mode] [--screenshot FILE] [--size WxH]\n"
              << "                      [--verbose] [--timeout SECONDS] [--chromium PATH] [--profile DIR | --temp-profile]\n"
              << "                      [--host-rules RULES] [--do STEP]... [URL]\n"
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

// The network's reason for a page that could not be loaded, in words.
std::string Explain(const std::string& reason)
{
    static const std::pair<const char*, const char*> kReasons[] = {
        {"net::ERR_NAME_NOT_RESOLVED", "the host name does not resolve"},
        {"net::ERR_NAME_RESOLUTION_FAILED", "the host name does not resolve"},
        {"net::ERR_CONNECTION_REFUSED", "the server refused the connection"},
        {"net::ERR_CONNECTION_RESET", "the server reset the connection"},
        {"net::ERR_CONNECTION_CLOSED", "the server closed the connection"},
        {"net::ERR_CONNECTION_TIMED_OUT", "the connection timed out"},
        {"net::ERR_TIMED_OUT", "the request timed out"},
        {"net::ERR_ADDRESS_UNREACHABLE", "the address is unreachable"},
        {"net::ERR_INTERNET_DISCONNECTED", "there is no network"},
        {"net::ERR_EMPTY_RESPONSE", "the server sent nothing"},
    };
    if (reason.empty()) return "";
    for (const auto& [code, words] : kReasons)
        if (reason == code) return std::string(": ") + words + " (" + reason + ")";
    return ": " + reason;
}

// Waits for the page; says in one line why it is not there.
bool Wait(CTab* tab, size_t before, std::chrono::seconds timeout, const std::string& what)
{
    if (!tab->WaitForDocument(before, {}, timeout)) {
        std::cerr << "vantro-browser: " << what << " did not finish loading in " << timeout.count() << " s\n";
        return false;
    }
    if (auto failure = tab->LastFailure()) {
        std::cerr << "vantro-browser: " << failure->url << " could not be loaded" << Explain(failure->reason) << "\n";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    SetHeapForPages();
    BrowserOptions options;
    const char* display = std::getenv("DISPLAY");
    options.headless = true;
    std::string screenshot, url;
    std::vector<std::pair<std::string, std::string>> steps;
    std::chrono::seconds timeout = 90s;
    enum class Want { Default, Desktop, Headless } wanted = Want::Default;
    std::optional<std::string> chromium, profile, hostRules;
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
        } else if (arg == "--chromium") {
            chromium = value("--chromium");
        } else if (arg == "--profile") {
            profile = value("--profile");
            if (profile->empty()) return Usage("--profile needs a folder");
        } else if (arg == "--temp-profile") {
            profile = std::string();
        } else if (arg == "--host-rules") {
            hostRules = value("--host-rules");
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

    {
        BrowserOptions environment = BrowserOptionsFromEnvironment(options.protectedMode);
        options.chromium = chromium.value_or(environment.chromium);
        options.profileDir = profile.value_or(environment.profileDir);
        options.hostRules = hostRules.value_or(environment.hostRules);
    }
    std::string notChromium;
    struct stat program{};
    if (stat(options.chromium.c_str(), &program) != 0)
        notChromium = std::strerror(errno);
    else if (!S_ISREG(program.st_mode))
        notChromium = "not a program file";
    else if (access(options.chromium.c_str(), X_OK) != 0)
        notChromium = std::strerror(errno);
    if (!notChromium.empty()) {
        std::cerr << "vantro-browser: no Chromium at " << options.chromium << " (" << notChromium
                  << "); name another with --chromium PATH or VANTRO_CHROMIUM\n";
        return 1;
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
        // Listed until the add-on is done with: an Updater waiting for the window to go need not
        // wait for Chromium's own shutdown, which may take seconds on a busy machine.
        std::optional<platform::shellwindows::CRegisteredWindow> registered;
        registered.emplace("Vantro browser");
        CTab* tab = window.OpenTab(url);
        // With steps the picture is taken after the last of them; alone, once the page is done.
        if (!screenshot.empty()) {
            if (steps.empty()) steps.emplace_back("wait", "");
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
        } else if (interactive && (!display || !*display)) {
            std::cerr << "vantro-browser: no display, so the browser runs headless until it is ended (Ctrl-C, or kill "
                      << getpid() << "); --screenshot FILE or --do steps show what it loads\n";
        }
        if (!url.empty() && !steps.empty() && steps.front().first != "wait") steps.insert(steps.begin(), {"wait", ""});
        for (const auto& [name, arg] : steps) {
            if (g_stop) break;
            tab = window.ActiveTab();
            if (!tab) break;
            if (name == "wait") {
                if (!Wait(tab, 0, timeout, "the page")) {
                    window.Report(tab->DescribeState());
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
                if (!Wait(tab, before, timeout, arg)) status = 1;
            } else if (name == "report") {
                Report(window);
            }
        }
        while (interactive && !g_stop && window.Connection()->IsAlive()) std::this_thread::sleep_for(100ms);
        window.Close([&] { registered.reset(); });
    } catch (const std::exception& e) {
        std::cerr << "vantro-browser: " << e.what() << "\n";
        return 1;
    }
    return status;
}
