// The demo world for end-to-end tests: vantro-devserver with the catalogue, both price
// services, the product web site and the demo shops on one port; the deployment configuration
// for it; the add-on registered into the test's own registry; and a browser window.
#pragma once

#include "host/BrowserWindow.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestEnvironment.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vantro::test {

struct WorldOptions {
    bool firstStart = false;       // leave the first-start settings as a fresh installation has them
    bool catalogueReady = true;    // download the catalogue before the test's first page
    bool protectedMode = false;
    bool registerAddon = true;     // without it the browser runs with no helper at all
    bool openBrowser = true;       // a browser window in this process (Window())
    bool lastingProfile = false;   // the browser keeps its profile in the user's data folder
};

class CWorld {
public:
    explicit CWorld(WorldOptions options = {});
    ~CWorld();

    int port() const { return m_port; }
    // Addresses as the browser sees them.
    std::string Shop(const std::string& shop, const std::string& path) const;  // "kettleworld", "teapotcorner"
    std::string Product(const std::string& shop, const std::string& slug = "blue-kettle-xl-2000") const;
    std::string Web(const std::string& path) const;  // the product web site

    host::CBrowserWindow& Window() { return *m_window; }
    // Closes the browser window and starts a new one, as a user ending and starting the browser.
    void RestartBrowser();
    DevServerProcess& Server() { return *m_server; }
    // The server's folder of plain files, each served at "/<name>".
    const std::filesystem::path& ServerRoot() const { return m_serverRoot; }
    TestEnvironment& Env() { return m_env; }

    // Opens a tab (or navigates one) and waits until the page and its handlers are done, and
    // until the last completed document satisfies `until` (by default: is the address).
    host::CTab* Open(const std::string& url);
    bool Load(host::CTab& tab, const std::string& url, const std::string& until = "");
    // Clicks and waits for the page that the click leads to in this tab.
    bool ClickAndWait(host::CTab& tab, const std::string& selector, const std::string& until);

    // The overlay in the tab's page: -1 when there is none (or the page could not be asked, which
    // goes to standard error), else the number of offer rows shown.
    int OverlayRows(host::CTab& tab);
    std::string Evaluate(host::CTab& tab, const std::string& expression);

    // Waits until the catalogue has been downloaded and imported.
    bool WaitForCatalogue();
    // The requests vantro-devserver saw whose target contains `part`.
    std::vector<std::string> Requests(const std::string& part) const;

    // The add-on's settings and catalogue where the world's browser keeps them: in protected
    // mode below the writable key and in the low-integrity data folder.
    std::wstring SettingsKey() const;
    std::filesystem::path CatalogueFile() const;
    std::optional<std::uint32_t> Dword(const std::wstring& name) const;
    std::wstring String(const std::wstring& name) const;
    void SetDword(const std::wstring& name, std::uint32_t value);

private:
    void StartBrowser();

    WorldOptions m_options;
    TestEnvironment m_env;
    int m_port = 0;
    std::unique_ptr<DevServerProcess> m_server;
    std::filesystem::path m_serverRoot;
    std::unique_ptr<host::CBrowserWindow> m_window;
};

}  // namespace vantro::test
