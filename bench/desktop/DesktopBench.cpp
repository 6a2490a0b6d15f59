// Scrolling a 1 MiB page with the mouse wheel, seen on the X screen: how many
// different pictures the window shows per second while the wheel turns, and how long it takes
// from one wheel notch to the first changed picture. vantro-browser's desktop window beside
// Chromium's own window doing the same, both in one private X server (Xvfb, so both draw
// without a graphics card) at the same size.
//
//   bench_desktop [NOTCHES]      (default 30 single notches for the delay)
//
// The wheel is real X input (XTest); the screen is read back with XGetImage over a strip of
// the page area, as fast as the server answers (a few hundred reads per second), so a rate
// above that cannot be seen.
#include "platform/cdp/CdpConnection.h"
#include "tests/browser/World.h"
#include "tests/desktop/XServer.h"
#include "tests/support/Process.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace vantro::test;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 720;

// A strip across the middle of the page area, in screen coordinates.
struct Strip {
    int x, y, w, h;
};

class CScreen {
public:
    explicit CScreen(const std::string& name) : m_display(XOpenDisplay(name.c_str()))
    {
        if (!m_display) {
            std::fprintf(stderr, "bench_desktop: cannot open %s\n", name.c_str());
            std::exit(1);
        }
    }
    ~CScreen() { XCloseDisplay(m_display); }

    std::vector<std::uint32_t> Read(const Strip& s)
    {
        std::vector<std::uint32_t> pixels;
        XImage* image = XGetImage(m_display, DefaultRootWindow(m_display), s.x, s.y, s.w, s.h, AllPlanes, ZPixmap);
        if (!image) return pixels;
        pixels.reserve(static_cast<size_t>(s.w) * s.h);
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)));
        XDestroyImage(image);
        return pixels;
    }
    void MoveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_display, 0, x, y, 0);
        XFlush(m_display);
    }
    // One notch of the wheel downwards (button 5 pressed and released).
    void Notch()
    {
        XTestFakeButtonEvent(m_display, 5, True, 0);
        XTestFakeButtonEvent(m_display, 5, False, 0);
        XFlush(m_display);
    }

private:
    ::Display* m_display;
};

double Percentile(std::vector<double> values, double p)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())))];
}

// Waits until the strip has not changed for a while; false when it keeps changing.
bool WaitStill(CScreen& screen, const Strip& strip, std::chrono::milliseconds still = 300ms)
{
    auto deadline = Clock::now() + 10s;
    auto last = screen.Read(strip);
    auto since = Clock::now();
    while (Clock::now() < deadline) {
        auto now = screen.Read(strip);
        if (now != last) {
            last = std::move(now);
            since = Clock::now();
        } else if (Clock::now() - since >= still) {
            return true;
        }
    }
    return false;
}

struct Result {
    double fps = 0;
    double delayMedian = 0, delayP90 = 0;
    int delays = 0;
};

Result Measure(CScreen& screen, const Strip& strip, int notches)
{
    Result result;
    screen.MoveTo(strip.x + strip.w / 2, strip.y + strip.h / 2);
    WaitStill(screen, strip);
    // Input to screen: one notch, then the time until the strip shows something else.
    std::vector<double> delays;
    for (int i = 0; i < notches; ++i) {
        if (!WaitStill(screen, strip)) continue;
        auto before = screen.Read(strip);
        auto sent = Clock::now();
        screen.Notch();
        while (Clock::now() - sent < 3s) {
            if (screen.Read(strip) != before) {
                delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
                break;
            }
        }
    }
    result.delays = static_cast<int>(delays.size());
    result.delayMedian = Percentile(delays, 0.5);
    result.delayP90 = Percentile(delays, 0.9);
    // Frames per second: the wheel turns 60 notches a second for two seconds; every change of
    // the strip is one new picture on the screen.
    WaitStill(screen, strip);
    auto start = Clock::now();
    auto nextNotch = start;
    auto last = screen.Read(strip);
    int pictures = 0;
    while (Clock::now() - start < 2s) {
        if (Clock::now() >= nextNotch) {
            screen.Notch();
            nextNotch += std::chrono::microseconds(16667);
        }
        auto now = screen.Read(strip);
        if (now != last) {
            ++pictures;
            last = std::move(now);
        }
    }
    result.fps = pictures / std::chrono::duration<double>(Clock::now() - start).count();
    return result;
}

void Print(const char* what, const Result& r, int notches)
{
    std::printf("%-34s %6.1f pictures/s   wheel to screen: median %6.1f ms, p90 %6.1f ms (%d of %d notches seen)\n", what,
                r.fps, r.delayMedian, r.delayP90, r.delays, notches);
}

// The window of a process, found through xdotool; its place on the screen.
Strip PageStripOf(pid_t pid, int pageTop, int pageBottom)
{
    ProcessResult found = RunProcess({"/usr/bin/xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(pid)}, 60s);
    std::string window = found.out.substr(0, found.out.find('\n'));
    ProcessResult geometry = RunProcess({"/usr/bin/xdotool", "getwindowgeometry", "--shell", window});
    int x = 0, y = 0;
    std::sscanf(geometry.out.c_str() + geometry.out.find("X="), "X=%d", &x);
    std::sscanf(geometry.out.c_str() + geometry.out.find("Y="), "Y=%d", &y);
    int middle = (pageTop + pageBottom) / 2;
    return Strip{x + 100, y + middle - 40, kWidth - 200, 80};
}

}  // namespace

int main(int argc, char** argv)
{
    setenv("VANTRO_SOURCE_DIR", VANTRO_BENCH_SOURCE_DIR, 0);
    setenv("VANTRO_BUILD_DIR", VANTRO_BENCH_BUILD_DIR, 0);
    int notches = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    CXServer x(1280, 900);
    CWorld world(WorldOptions{.openBrowser = false});
    world.Env().env().Set("DISPLAY", x.Display());
    // A page of 1 MiB whose every line differs, so that every scrolled picture differs.
    {
        std::ofstream file(world.ServerRoot() / "long.html");
        file << "<!doctype html><title>long</title><body style='font:14px sans-serif'>";
        for (long n = 0, size = 0; size < (1L << 20); ++n) {
            std::string line = "<p>line " + std::to_string(n) + ": " + std::string(n % 60 + 10, 'x') + "</p>\n";
            file << line;
            size += static_cast<long>(line.size());
        }
    }
    std::string page = world.Web("/long.html");
    CScreen screen(x.Display());

    {
        ChildProcess browser({BuildProgram("vantro-browser").string(), "--size",
                              std::to_string(kWidth) + "x" + std::to_string(kHeight), page});
        // The page area: below the address line and the tab strip, above the status bar.
        Strip strip = PageStripOf(browser.pid(), 54, kHeight - 22);
        std::this_thread::sleep_for(3s);  // the page has loaded and been drawn
        Print("vantro-browser desktop window", Measure(screen, strip, notches), notches);
        browser.Kill(SIGTERM);
        browser.Wait(60s);
    }
    {
        platform::cdp::LaunchOptions launch;
        launch.headless = false;
        launch.windowWidth = kWidth;
        launch.windowHeight = kHeight;
        launch.extraArgs = {"--host-resolver-rules=MAP *.test 127.0.0.1, MAP * ~NOTFOUND", "--window-position=0,0"};
        auto chromium = platform::cdp::CCdpConnection::Launch(launch);
        std::string target = chromium->CreateTarget(page);
        std::this_thread::sleep_for(3s);
        // Chromium's own top (tabs and address line) is about 80 pixels high.
        Strip strip = PageStripOf(chromium->Pid(), 90, kHeight);
        Print("Chromium's own window", Measure(screen, strip, notches), notches);
        chromium->Close();
    }
    return 0;
}
