/*
 * Builds a world of its own for a test: a free port, generated shops served by a dev server, the
 * registered add-on, its settings and a browser window. The constructor works in that order,
 * because the data carries the port and the settings must be in place before the browser starts.
 * After that, tests open and load pages, read the overlay, and look into the settings, the
 * catalogue and the server's request log. A failed set-up throws, while Open, Load and Evaluate
 * report failure in what they return. The protected mode decides which settings key and which
 * catalogue file are used.
 */
#include "tests/browser/World.h"

#include "platform/registry/Registry.h"
#include "tests/support/Process.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;

namespace vantro::test {

namespace {

// Tells whether the catalogue can be used: both tables must hold rows. A missing file, a missing
// table or an import that has not stored its rows yet all give false, so the caller can simply ask
// again. The database is opened read-only, so asking never creates the file.
bool CatalogueImported(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle that has to be closed; closing a null one does
        // nothing.
        sqlite3_close(db);
        return false;
    }
    // Waits up to two seconds for a lock, for instance while the import is writing.
    sqlite3_busy_timeout(db, 2000);
    int shops = 0, coupons = 0;
    auto count = [&](const char* sql, int* n) {
        sqlite3_stmt* st = nullptr;
        // If the table does not exist yet, preparing fails and the count keeps its 0. Finalizing a
        // null statement is harmless.
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            *n = sqlite3_column_int(st, 0);
        sqlite3_finalize(st);
    };
    count("select count(*) from shops", &shops);
    count("select count(*) from coupons", &coupons);
    sqlite3_close(db);
    return shops > 0 && coupons > 0;
}

}  // namespace

CWorld::CWorld(WorldOptions options) : m_options(options)
{
    // The world's addresses carry its port, so the port is chosen before the server starts;
    // another process may take it in between: then the world is made again on a new one.
    for (int attempt = 0;; ++attempt) {
        m_port = UnusedPort();
        // The count of attached helpers is shared by every process of the user: each world
        // counts its own, so tests running side by side do not see each other's helpers.
        m_env.env().Set("VANTRO_INSTANCE_COUNTER", "vantro-test-" + std::to_string(getpid()) + "-" + std::to_string(m_port));
        // Each attempt gets its own folder, as the generated data holds the port and that of a
        // failed attempt would be stale.
        std::filesystem::path world = m_env.root() / ("world-" + std::to_string(attempt));
        auto made = RunProcess({"/usr/bin/python3", (SourceDir() / "scripts" / "demo-world.py").string(),
                                std::to_string(m_port), world.string()});
        // Thrown outside the try block below, so a failing script ends the set-up at once; another
        // port would not help.
        if (made.exitCode != 0) throw std::runtime_error("demo-world.py failed: " + made.err);
        // Overwrites, because an earlier attempt may have left a configuration with its own port.
        std::filesystem::copy_file(world / "vantro.conf", m_env.configFile(), std::filesystem::copy_options::overwrite_existing);
        try {
            m_serverRoot = world / "catalogue";
            m_server = std::make_unique<DevServerProcess>(
                world / "catalogue", std::vector<std::string>{"--port", std::to_string(m_port), "--set",
                                                              "priceoffers=" + (world / "price-offers.json").string()});
            break;
        } catch (const std::runtime_error&) {
            // Attempts count from 0, so the fifth failure is passed on to the test.
            if (attempt == 4) throw;
        }
    }
    if (m_options.registerAddon) {
        // vantro-regsvr reads every argument starting with "/" as an option, as regsvr32 does:
        // the module goes by a relative path.
        std::string module = std::filesystem::relative(BuildDir() / "lib" / "libvantro.so").string();
        // A bare file name gets "./" in front, so that it still reads as a path: run from the lib
        // folder, "libvantro.so" becomes "./libvantro.so".
        if (module.find('/') == std::string::npos) module = "./" + module;
        auto registered = RunProcess({BuildProgram("vantro-regsvr").string(), "/s", module});
        if (registered.exitCode != 0) throw std::runtime_error("vantro-regsvr failed: " + registered.out + registered.err);
    }
    // Each test runs as a later start, unless it looks at the first one; the version check
    // stays quiet (it ran a moment ago).
    if (!m_options.firstStart) SetDword(L"firststart", 0);
    SetDword(L"lastupdate", static_cast<std::uint32_t>(std::time(nullptr)));
    // Dates the last download as just now. Opening a tab then asks for no price list, and the
    // first navigation is what starts the download.
    if (!m_options.catalogueReady) SetDword(L"lastdownload", static_cast<std::uint32_t>(std::time(nullptr)));
    // The low-integrity data folder is part of every profile, as on the platform.
    if (m_options.protectedMode) std::filesystem::create_directories(CatalogueFile().parent_path().parent_path());
    if (m_options.openBrowser) StartBrowser();
}

void CWorld::StartBrowser()
{
    host::BrowserOptions browser = host::BrowserOptionsFromEnvironment(m_options.protectedMode);
    browser.verbose = true;
    // Otherwise the folder stays as the environment's options gave it, and nothing is carried over
    // to the next browser.
    if (m_options.lastingProfile) browser.profileDir = host::UserProfileFolder(m_options.protectedMode);
    m_window = std::make_unique<host::CBrowserWindow>(browser);
}

// The old window is closed and destroyed before the new one starts, since with a lasting profile
// both use the same folder. Tab pointers from before must not be used afterwards. Settings, server
// and request log live on.
void CWorld::RestartBrowser()
{
    m_window->Close();
    m_window.reset();
    StartBrowser();
}

CWorld::~CWorld()
{
    // Runs before the members are destroyed, so the server and the environment still exist while
    // the browser closes. There is no window if the options asked for none.
    if (m_window) m_window->Close();
}

std::string CWorld::Shop(const std::string& shop, const std::string& path) const
{
    std::string host = shop == "kettleworld" ? "www.kettleworld.test" : "shop." + shop + ".test";
    return "http://" + host + ":" + std::to_string(m_port) + "/" + shop + path;
}

std::string CWorld::Product(const std::string& shop, const std::string& slug) const
{
    return Shop(shop, "/product/" + slug + ".html");
}

std::string CWorld::Web(const std::string& path) const
{
    return "http://www.vantro.test:" + std::to_string(m_port) + path;
}

host::CTab* CWorld::Open(const std::string& url)
{
    host::CTab* tab = m_window->OpenTab("");
    if (!tab) return nullptr;
    // Waits after the tab is open, and only if the add-on is there and a catalogue is expected.
    // Without these conditions the wait would run its full time and end in null.
    if (m_options.registerAddon && m_options.catalogueReady && !WaitForCatalogue()) return nullptr;
    if (!url.empty() && !Load(*tab, url)) return nullptr;
    return tab;
}

bool CWorld::Load(host::CTab& tab, const std::string& url, const std::string& until)
{
    // Counted before navigating, so that an earlier visit to the same address does not pass for
    // the new one. The address is matched as a part of the completed one; until replaces it where
    // the page is expected to lead elsewhere.
    size_t before = tab.CompletedDocuments().size();
    tab.Navigate(url);
    std::string wanted = until.empty() ? url : until;
    bool done =
        tab.WaitForDocument(before, [&](const std::string& done) { return done.find(wanted) != std::string::npos; }, 60s);
    if (!done) std::fprintf(stderr, "CWorld>> %s not loaded; %s\n", wanted.c_str(), tab.DescribeState().c_str());
    return done;
}

bool CWorld::ClickAndWait(host::CTab& tab, const std::string& selector, const std::string& until)
{
    // Counted before the click, as the page may complete before the wait begins.
    size_t before = tab.CompletedDocuments().size();
    if (!tab.Click(selector)) return false;
    bool done =
        tab.WaitForDocument(before, [&](const std::string& done) { return done.find(until) != std::string::npos; }, 60s);
    if (!done) std::fprintf(stderr, "CWorld>> %s not reached; %s\n", until.c_str(), tab.DescribeState().c_str());
    return done;
}

// Gives -1 for a page without the overlay, 0 for an overlay without offers, and otherwise the
// number of visible rows that hold a link. Rows that are hidden or carry the "more" link are not
// counted.
int CWorld::OverlayRows(host::CTab& tab)
{
    try {
        platform::cdp::Json rows = tab.Page().Evaluate(
            "(() => { if (!document.getElementById('vantro')) return -1;"
            " return [...document.querySelectorAll('#vantroItemsTable tr')]"
            "   .filter(r => r.style.display !== 'none' && r.querySelector('a') && !r.querySelector('a.more')).length; })()");
        return rows.is_number() ? rows.get<int>() : -1;
    } catch (const platform::cdp::CCdpError& e) {
        // Told apart from a page without the overlay, so that a failing test shows the cause.
        std::fprintf(stderr, "CWorld>> the overlay's rows could not be counted: %s\n", e.what());
        return -1;
    }
}

// Strings come back as they are, other values as their JSON text: 242 gives "242". A script error
// becomes text beginning with "error: ", so a failing comparison prints its cause.
std::string CWorld::Evaluate(host::CTab& tab, const std::string& expression)
{
    try {
        platform::cdp::Json value = tab.Page().Evaluate(expression);
        return value.is_string() ? value.get<std::string>() : value.dump();
    } catch (const platform::cdp::CCdpError& e) {
        return std::string("error: ") + e.what();
    }
}

// Asks 600 times, 50 ms apart: about 30 seconds, plus the time spent in the database.
bool CWorld::WaitForCatalogue()
{
    for (int i = 0; i < 600; ++i) {
        if (CatalogueImported(CatalogueFile())) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::vector<std::string> CWorld::Requests(const std::string& part) const
{
    std::vector<std::string> found;
    for (const auto& line : m_server->Requests())
        if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
}

std::wstring CWorld::SettingsKey() const
{
    return m_options.protectedMode ? L"Software\\AppDataLow\\Software\\Vantro" : L"Software\\Vantro";
}

std::filesystem::path CWorld::CatalogueFile() const
{
    if (!m_options.protectedMode) return m_env.catalogueFile();
    // The suffix is joined to the folder's name as text, which gives a neighbour and not a
    // subfolder: "/x/data" leads to "/x/data-low/Vantro/vantro.db". The constructor goes up two
    // levels from here to create "/x/data-low".
    return m_env.dataHome().string() + "-low/Vantro/vantro.db";
}

// A missing key or value gives nullopt, which keeps it apart from a stored 0.
std::optional<std::uint32_t> CWorld::Dword(const std::wstring& name) const
{
    platform::CRegKey key;
    if (key.Open(HKEY_CURRENT_USER, SettingsKey(), KEY_READ) != 0) return std::nullopt;
    std::uint32_t value = 0;
    if (platform::RegQueryDword(key.get(), name, &value) != 0) return std::nullopt;
    return value;
}

// A missing value reads as an empty string, the same as one stored empty.
std::wstring CWorld::String(const std::wstring& name) const
{
    platform::CRegKey key;
    std::wstring value;
    if (key.Open(HKEY_CURRENT_USER, SettingsKey(), KEY_READ) == 0) platform::RegQueryString(key.get(), name, &value);
    return value;
}

void CWorld::SetDword(const std::wstring& name, std::uint32_t value)
{
    platform::CRegKey key;
    // Create instead of Open, because a new world may not have the key yet.
    if (key.Create(HKEY_CURRENT_USER, SettingsKey()) == 0) platform::RegSetDword(key.get(), name, value);
}

}  // namespace vantro::test
