// A private world for one helper object test: HOME, XDG folders, registry root and
// configuration in a temporary folder, an instance counter of its own, a fixed clock and a
// recorder of version-check starts.
#pragma once

#include "addon/catalogue/CatalogueImport.h"
#include "addon/core/Settings.h"
#include "addon/core/VantroHelper.h"
#include "platform/browser/fake/FakeBrowser.h"
#include "platform/registry/Registry.h"
#include "platform/time/Time.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace vantro::test {

inline std::atomic<int> g_versionChecks{0};
inline void CountVersionCheck() { ++g_versionChecks; }

class HelperTest : public ::testing::Test {
protected:
    static constexpr platform::Time32 kNow = 1'700'000'000u;

    void SetUp() override
    {
        static std::atomic<int> serial{0};
        m_counterName = "vantro-helper-test-" + std::to_string(getpid()) + "-" + std::to_string(++serial);
        m_env.env().Set("VANTRO_INSTANCE_COUNTER", m_counterName);
        WriteConfig({});
        platform::SetNowForTesting(kNow);
        m_env.env().Set("VANTRO_NOW", std::to_string(kNow));  // the same clock in child processes
        SetLastDownload(kNow);  // no catalogue refresh is due
        g_versionChecks = 0;
        SetVersionCheckStarter(&CountVersionCheck);
    }

    void TearDown() override
    {
        // A refresh a test started (none is due unless it asks) ends before its environment.
        EXPECT_TRUE(WaitUntil([] { return RunningCatalogueDownloads() == 0; }));
        SetVersionCheckStarter(nullptr);
        platform::SetNowForTesting(std::nullopt);
        shm_unlink((InstanceCounterName() + ".lock").c_str());
        shm_unlink(InstanceCounterName().c_str());
    }

    // The configuration: the product web site "site.test" (only ever put into addresses, never
    // contacted), every server a closed port of 127.0.0.1 unless given.
    void WriteConfig(std::map<std::string, std::string> values)
    {
        // Port 9 below 1024: no test process can start listening there, unlike a port that
        // was merely free a moment ago.
        for (const char* name : {"partner.host", "shopping.host", "pangora.host.de", "pangora.host.uk", "pangora.host.it", "update.host"})
            values.emplace(name, TestEnvironment::kClosedHost);
        values.emplace("web.host", "site.test");
        m_env.WriteConfig(values);
    }

    static CComPtr<CVantroHelper> NewHelper()
    {
        CComPtr<IObjectWithSite> site;
        EXPECT_EQ(CVantroHelper::CreateInstance(nullptr, IID_IObjectWithSite, reinterpret_cast<void**>(&site)), S_OK);
        return CComPtr<CVantroHelper>(static_cast<CVantroHelper*>(site.Get()));
    }

    // The helper attached to a new fake browser.
    struct Attached {
        CComPtr<platform::browser::fake::CFakeBrowser> browser;
        CComPtr<CVantroHelper> helper;
    };
    static Attached AttachNew()
    {
        Attached a{platform::browser::fake::CFakeBrowser::Create(), NewHelper()};
        EXPECT_EQ(a.helper->SetSite(a.browser->AsDispatch()), S_OK);
        return a;
    }

    // A string value of Software\Vantro, none when absent.
    static std::optional<std::wstring> RegistryString(const wchar_t* name)
    {
        platform::HKEY key = nullptr;
        if (platform::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Vantro", KEY_READ, &key) != 0)
            return std::nullopt;
        std::wstring value;
        auto status = platform::RegQueryString(key, name, &value);
        platform::RegCloseKey(key);
        if (status != 0) return std::nullopt;
        return value;
    }
    static void SetRegistryString(const wchar_t* name, const std::wstring& value)
    {
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegCreateKeyEx(HKEY_CURRENT_USER, L"Software\\Vantro", KEY_ALL_ACCESS, &key), 0);
        platform::RegSetString(key, name, value);
        platform::RegCloseKey(key);
    }

    TestEnvironment m_env;
    std::string m_counterName;
};

}  // namespace vantro::test
