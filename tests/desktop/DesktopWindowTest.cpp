// vantro-browser's desktop window in a real X server (Xvfb), used as a person would: real X
// mouse and keys from xdotool, pictures of the X screen, and the window closed as a window
// manager closes it.
#include "host/TabStrip.h"
#include "platform/shellwindows/ShellWindows.h"
#include "tests/browser/World.h"
#include "tests/desktop/XServer.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

using namespace vantro::test;
using namespace std::chrono_literals;

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 720;
// Where the stand-in lays the browser out: the address line, the tab strip below it, the
// tab's area (explorer bar, page, status bar) below that.
constexpr int kAddressY = 13;
constexpr int kTabStripTop = 28;
constexpr int kTabStripY = 41;
constexpr int kTabTop = 54;
constexpr int kBandHeight = 27;
constexpr int kStatusHeight = 22;

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Pixels that differ in a colour channel by more than a little, as a share of all pixels.
double DifferentShare(const platform::Bitmap& a, const platform::Bitmap& b, int top = 0, int bottom = -1)
{
    if (a.width != b.width || a.height != b.height || a.width == 0) return 1.0;
    if (bottom < 0) bottom = a.height;
    long different = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < a.width; ++x) {
            std::uint32_t p = a.At(x, y), q = b.At(x, y);
            bool off = false;
            for (int shift = 0; shift < 24; shift += 8)
                off |= std::abs(static_cast<int>((p >> shift) & 0xff) - static_cast<int>((q >> shift) & 0xff)) > 40;
            different += off;
            ++all;
        }
    return all ? static_cast<double>(different) / static_cast<double>(all) : 1.0;
}

// Processes whose command line names the folder (the profile folders of this test's Chromium).
int ProcessesNaming(const std::filesystem::path& folder)
{
    return static_cast<int>(CommandLinesNaming(folder).size());
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds timeout = 60s)
{
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (done()) return true;
        std::this_thread::sleep_for(100ms);
    }
    return done();
}

// One X server, the demo world, and vantro-browser's desktop window on that server.
class DesktopWindow : public ::testing::Test {
protected:
    DesktopWindow() : m_x(1280, 900), m_world(WorldOptions{.openBrowser = false})
    {
        m_world.Env().env().Set("DISPLAY", m_x.Display());
        m_tmp = m_world.Env().root() / "tmp";
        std::filesystem::create_directories(m_tmp);
        m_world.Env().env().Set("TMPDIR", m_tmp.string());
        m_world.Env().env().Set("VANTRO_WINDOWS_DIR", (m_world.Env().root() / "windows").string());
    }

    void Start(const std::string& url)
    {
        m_browser = std::make_unique<ChildProcess>(std::vector<std::string>{
            BuildProgram("vantro-browser").string(), "--size", std::to_string(kWidth) + "x" + std::to_string(kHeight), url});
        ProcessResult found = Xdo({"search", "--sync", "--onlyvisible", "--pid", std::to_string(m_browser->pid())}, 60s);
        ASSERT_EQ(found.exitCode, 0) << "no window of vantro-browser: " << found.err;
        m_window = found.out.substr(0, found.out.find('\n'));
        // A window just shown may not answer for its geometry yet on a busy machine: asked
        // again until it does.
        std::string geometryError;
        WaitUntil([&] {
            ProcessResult geometry = Xdo({"getwindowgeometry", "--shell", m_window});
            geometryError = geometry.err;
            std::istringstream shell(geometry.out);
            for (std::string line; std::getline(shell, line);) {
                auto eq = line.find('=');
                if (eq == std::string::npos) continue;
                int value = std::atoi(line.c_str() + eq + 1);
                std::string name = line.substr(0, eq);
                if (name == "X") m_rect.x = value;
                if (name == "Y") m_rect.y = value;
                if (name == "WIDTH") m_rect.w = value;
                if (name == "HEIGHT") m_rect.h = value;
            }
            return m_rect.w > 0;
        }, 30s);
        ASSERT_EQ(m_rect.w, kWidth) << geometryError;
        ASSERT_EQ(m_rect.h, kHeight);
        Xdo({"windowfocus", "--sync", m_window});
    }

    ProcessResult Xdo(std::vector<std::string> args, std::chrono::seconds timeout = 30s)
    {
        args.insert(args.begin(), "/usr/bin/xdotool");
        return RunProcess(args, timeout);
    }
    // A left click at a point of the window.
    void Click(int x, int y)
    {
        Xdo({"mousemove", "--sync", std::to_string(m_rect.x + x), std::to_string(m_rect.y + y)});
        Xdo({"click", "1"});
    }
    void Type(const std::string& text) { Xdo({"type", "--delay", "40", text}); }
    void Key(const std::string& key) { Xdo({"key", key}); }
    void TypeAddress(const std::string& url)
    {
        Click(400, kAddressY);
        Type(url);
        Key("Return");
    }

    std::string Title()
    {
        std::string out = Xdo({"getwindowname", m_window}).out;
        return out.substr(0, out.find('\n'));
    }
    bool WaitForTitle(const std::string& title)
    {
        bool seen = WaitUntil([&] { return Title() == title; });
        if (!seen) ADD_FAILURE() << "the window's title is \"" << Title() << "\", not \"" << title << "\"";
        return seen;
    }
    platform::Bitmap Picture() { return m_x.Capture(m_rect.x, m_rect.y, m_rect.w, m_rect.h); }
    // Writes a picture into the test's folder, and into VANTRO_DESKTOP_SCREENSHOTS (a folder)
    // when that is set, to look at.
    void Keep(const platform::Bitmap& picture, const std::string& name)
    {
        platform::WritePng(picture, (m_world.Env().root() / name).string());
        if (const char* folder = std::getenv("VANTRO_DESKTOP_SCREENSHOTS"))
            platform::WritePng(picture, (std::filesystem::path(folder) / name).string());
    }
    // Closes the window as a window manager would and waits for the program's end.
    ProcessResult Close()
    {
        EXPECT_TRUE(m_x.RequestClose(std::stoul(m_window)));
        return m_browser->Wait(60s);
    }

    CXServer m_x;
    CWorld m_world;
    std::filesystem::path m_tmp;
    std::unique_ptr<ChildProcess> m_browser;
    std::string m_window;
    Rect m_rect;
};

TEST_F(DesktopWindow, APersonFindsPricesFollowsAnOfferGetsTheDealsAndComesBack)
{
    std::string product = m_world.Product("teapotcorner");
    // The first helper fetches the catalogue.
    ASSERT_NO_FATAL_FAILURE(Start("about:blank"));
    ASSERT_TRUE(m_world.WaitForCatalogue());
    // What the stand-in's own picture of the product page shows, headless.
    std::string reference = (m_world.Env().root() / "reference.png").string();
    ProcessResult headless = RunProcess({BuildProgram("vantro-browser").string(), "--size",
                                         std::to_string(kWidth) + "x" + std::to_string(kHeight), "--screenshot", reference, product},
                                        120s);
    ASSERT_EQ(headless.exitCode, 0) << headless.err;

    // The address typed into the address line opens the product page: the window shows the
    // overlay in the page and the pane's "Prices found", as the stand-in's picture does.
    TypeAddress(product);
    ASSERT_TRUE(WaitForTitle("Blue Kettle XL 2000 - Teapot Corner"));
    Xdo({"mousemove", "--sync", std::to_string(m_rect.x + kWidth - 20), std::to_string(m_rect.y + kAddressY)});
    std::string bytes = ReadFile(reference);
    platform::Bitmap expected;
    ASSERT_TRUE(platform::ReadPng(bytes, &expected));
    platform::Bitmap shown;
    auto statusBar = [&] { return DifferentShare(shown, expected, kHeight - kStatusHeight, kHeight); };
    bool same = WaitUntil([&] {
        shown = Picture();
        return DifferentShare(shown, expected) < 0.005 && statusBar() < 0.001;
    });
    Keep(shown, "desktop-window.png");
    if (!same) Keep(expected, "desktop-window-expected.png");
    EXPECT_TRUE(same) << "the window differs from the stand-in's picture in " << DifferentShare(shown, expected) * 100
                      << "% of its pixels, " << statusBar() * 100 << "% of the status bar's ("
                      << (m_world.Env().root() / "desktop-window.png") << ")";

    // A click on the overlay's third offer (Kettle World) follows it: the explorer bar opens
    // with the way back, and the pane tells of the shop's coupons.
    Click(69, kTabTop + 187);
    ASSERT_TRUE(WaitForTitle("Blue Kettle XL 2000 - Kettle World"));
    EXPECT_EQ(m_world.Requests("/kettleworld/product/blue-kettle-xl-2000.html").size(), 1u);

    bool bandShown = WaitUntil([&] {
        // The link's blue text in the bar above the page.
        platform::Bitmap now = Picture();
        int blue = 0;
        for (int y = kTabTop; y < kTabTop + kBandHeight; ++y)
            for (int x = 30; x < 330; ++x) {
                std::uint32_t p = now.At(x, y);
                blue += ((p >> 16) & 0xff) < 100 && (p & 0xff) > 150;
            }
        return blue > 50;
    });
    EXPECT_TRUE(bandShown) << "no explorer bar with a link";
    Keep(Picture(), "desktop-window-backlink.png");
    // The pane's click opens the deals page in a new tab.
    Click(kWidth - 310, kHeight - kStatusHeight / 2);
    ASSERT_TRUE(WaitForTitle("Vantro deals"));
    EXPECT_EQ(m_world.Requests("/deals/?storeid=").size(), 1u);

    // The first tab again, and the explorer bar's link back to the product page.
    Click(100, kTabStripY);
    ASSERT_TRUE(WaitForTitle("Blue Kettle XL 2000 - Kettle World"));
    std::size_t productLoads = m_world.Requests("/teapotcorner/product/blue-kettle-xl-2000.html").size();
    Click(200, kTabTop + 13);
    ASSERT_TRUE(WaitForTitle("Blue Kettle XL 2000 - Teapot Corner"));
    EXPECT_EQ(m_world.Requests("/teapotcorner/product/blue-kettle-xl-2000.html").size(), productLoads + 1);

    // The close box of the first tab (the active one): the deals page's tab remains.
    host::TabStripGeometry first = host::TabStripPlace(kWidth, kTabTop - kTabStripTop, 2, 0);
    Click((first.closeBox.left + first.closeBox.right) / 2, kTabStripTop + (first.closeBox.top + first.closeBox.bottom) / 2);
    ASSERT_TRUE(WaitForTitle("Vantro deals"));

    // Closing the window ends the browser in order: helpers detached (the last one removes
    // the shared instance counter), Chromium ended.
    ProcessResult end = Close();
    EXPECT_EQ(end.exitCode, 0) << end.err;
    std::string counter = "/dev/shm/" + std::string(std::getenv("VANTRO_INSTANCE_COUNTER")) + "." + std::to_string(getuid());
    EXPECT_FALSE(std::filesystem::exists(counter)) << counter;
    EXPECT_EQ(ProcessesNaming(m_tmp), 0);
}

TEST_F(DesktopWindow, KeysReachThePageAndItsSizeFollowsTheWindow)
{
    // A page that shows in its title what reaches it: typed text and its viewport's size.
    {
        std::ofstream page(m_world.ServerRoot() / "keys.html");
        page << "<!doctype html><title>ready</title>"
                "<input id=field style='position:fixed;left:0;top:0;width:100%;height:80px;font-size:30px'>"
                "<a href='#' style='position:fixed;left:0;top:200px;font-size:30px'>a link</a>"
                "<script>const f = document.getElementById('field');"
                "f.addEventListener('input', () => { document.title = 'typed [' + f.value + ']'; });"
                "addEventListener('resize', () => { document.title = 'size ' + innerWidth + 'x' + innerHeight; });"
                "</script>";
    }
    // The X server's own cursor, before any window is under the pointer.
    const std::string root = m_x.PointerShape();
    ASSERT_NO_FATAL_FAILURE(Start(m_world.Web("/keys.html")));
    ASSERT_TRUE(WaitForTitle("ready"));
    // The pointer takes the shape that the page or the window under it asks for: a text
    // field and the address line take the text cursor, a link the hand, empty page the arrow.
    // The shape comes a moment after the move (the page is asked): each is waited for.
    auto shapeAt = [&](int x, int y, const std::function<bool(const std::string&)>& wanted) {
        Xdo({"mousemove", "--sync", std::to_string(m_rect.x + x), std::to_string(m_rect.y + y)});
        std::string shape;
        WaitUntil([&] {
            shape = m_x.PointerShape();
            return !shape.empty() && wanted(shape);
        });
        return shape;
    };
    // Until the window has seen the pointer come in, the X server shows its own cursor there:
    // the empty page's shape is the one after it. (Taking the X server's cursor beside the
    // window instead would send the pointer out and in again, and the window would lose its
    // cursor for a moment once more.)
    std::string blank = shapeAt(300, kTabTop + 400, [&](const std::string& s) { return s != root; });
    EXPECT_NE(blank, root) << "the X server's cursor over the empty page";
    std::string field = shapeAt(300, kTabTop + 40, [&](const std::string& s) { return s != blank; });
    EXPECT_NE(field, blank) << "no text cursor over the text field";
    std::string link = shapeAt(20, kTabTop + 215, [&](const std::string& s) { return s != blank && s != field; });
    EXPECT_NE(link, blank) << "no hand over the link";
    EXPECT_NE(link, field) << "no hand over the link";
    std::string address = shapeAt(300, kAddressY, [&](const std::string& s) { return s == field; });
    EXPECT_EQ(address, field) << "no text cursor over the address line";
    EXPECT_EQ(shapeAt(300, kTabTop + 400, [&](const std::string& s) { return s == blank; }), blank);
    Click(200, kTabTop + 40);
    Type("Tea pot");
    ASSERT_TRUE(WaitForTitle("typed [Tea pot]"));
    // Editing keys, then cut and paste through the desktop's clipboard.
    Key("BackSpace");
    Key("Home");
    Key("Delete");
    Type("S");
    ASSERT_TRUE(WaitForTitle("typed [Sea po]"));
    Key("ctrl+a");
    Key("ctrl+x");
    ASSERT_TRUE(WaitForTitle("typed []"));
    Key("ctrl+v");
    Key("ctrl+v");
    ASSERT_TRUE(WaitForTitle("typed [Sea poSea po]"));

    // A smaller window: the page's viewport is the new page area.
    Xdo({"windowsize", "--sync", m_window, "800", "600"});
    ASSERT_TRUE(WaitForTitle("size 800x" + std::to_string(600 - kTabTop - kStatusHeight)));
    m_rect.w = 800;
    m_rect.h = 600;
    platform::Bitmap resized = Picture();
    Keep(resized, "desktop-window-resized.png");
    // The status bar sits at the new bottom: its grey across the whole width.
    std::uint32_t face = resized.At(400, 600 - kStatusHeight / 2);
    EXPECT_EQ(face & 0xffffff, resized.At(10, 600 - 3) & 0xffffff);

    // The Updater's request to quit (through the shell's window list) closes it as well.
    auto windows = platform::shellwindows::ListWindows();
    ASSERT_EQ(windows.size(), 1u);
    ASSERT_TRUE(platform::shellwindows::QuitWindow(windows[0]));
    ProcessResult end = m_browser->Wait(60s);
    EXPECT_EQ(end.exitCode, 0) << end.err;
    EXPECT_TRUE(platform::shellwindows::ListWindows().empty());
    EXPECT_EQ(ProcessesNaming(m_tmp), 0);
}

}  // namespace
