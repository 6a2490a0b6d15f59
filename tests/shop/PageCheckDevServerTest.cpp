// One product page from navigation to back link, end to end: the catalogue file, the page
// in the fake browser, the product name read from it, and the shopping search service of
// vantro-devserver on 127.0.0.1.
#include "addon/catalogue/CatalogueDb.h"
#include "addon/core/ShopRecognition.h"
#include "addon/core/VantroHelper.h"
#include "platform/browser/fake/FakeBrowser.h"
#include "tests/services/ServiceTestConfig.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vantro {
namespace {

using platform::browser::fake::CFakeBrowser;

// vantro-devserver with the price service's offers, a catalogue of one shop and a helper.
class PageCheckDevServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::filesystem::path source = test::SourceDir();
        const auto serverConfig = env.root() / "devserver.conf";
        // The server is told where its configuration will be before the file exists, because the
        // values written to it include the port it has been given.
        server = std::make_unique<test::DevServerProcess>(
            env.root(), std::vector<std::string>{"--set", "priceoffers=" + (source / "tests/services/fixtures/devserver-offers.json").string(),
                                                 "--set", "priceconfig=" + serverConfig.string()});
        const std::string host = "127.0.0.1:" + std::to_string(server->port());
        std::string text;
        for (const auto& [name, value] : servicetest::TestConfig(host))
            text += name + "=" + value + "\n";
        test::WriteFile(serverConfig, text);
        // The add-on gets the same values as the server, so its key is accepted.
        env.WriteConfig(servicetest::TestConfig(host));
        env.env().Set("LANG", "de_DE.UTF-8");

        object = platform::com::MakeComObject<CVantroHelper, IVantroHelper>();
        ASSERT_TRUE(object);
        helper = static_cast<CVantroHelper*>(object.Get());
        std::filesystem::create_directories(env.root() / "addon");
        helper->m_dataFolder = (env.root() / "addon").wstring() + L"/";
        CCatalogueDb db(helper->m_dataFolder + L"vantro.db");
        ASSERT_TRUE(db.RecreateShopTable());
        // The pattern accepts addresses such as "/product/77", and the XPath picks the heading by
        // its class. The language has to match the LANG set above for the row to be considered.
        ASSERT_TRUE(db.InsertShops({ShopRecord{L"corner.test", L"/product/\\d+", L"//h1[@class='name']", L"", L"de", L"shopping"}}));
    }
    // Runs even when an ASSERT ends the test early, so the helper is detached from the test's
    // browser in that case too. The pointer is still null if SetUp stopped before creating the
    // helper.
    void TearDown() override
    {
        if (helper) helper->m_spWebBrowser = nullptr;
    }

    // The environment comes first and so is destroyed last, after the server and the helper that
    // use files below its root.
    test::TestEnvironment env;
    std::unique_ptr<test::DevServerProcess> server;
    CComPtr<IVantroHelper> object;
    // Points into the object held by the member above and does not own it.
    CVantroHelper* helper = nullptr;
};

TEST_F(PageCheckDevServer, OffersOfOtherStoresAndTheBackLink)
{
    // Hides the fixture's pointer of the same name, so the rest of the test can use the dot.
    CVantroHelper& helper = *this->helper;
    const std::wstring url = L"http://www.corner.test/product/77";
    HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x7001});
    CComPtr<CFakeBrowser> browser = CFakeBrowser::Create(window);
    // The heading carries the class that the catalogue row's XPath asks for; the paragraph beside
    // it must not get into the product name.
    browser->Load(url, L"<div><h1 class=\"name\">Blue Kettle XL 2000</h1><p>In stock</p></div>");
    helper.m_spWebBrowser = static_cast<IWebBrowser2*>(browser.Get());
    helper.m_partnerId = L"p42";

    // Stores the recognised shop in m_shop, from which CheckPage takes the XPath, the service and
    // the name whose offers are dropped.
    ASSERT_EQ(helper.FindShopForUrl(url, helper.m_shop), ProductPage);
    helper.CheckPage();

    // The service's five offers by price, without the two of the shop itself.
    std::vector<std::wstring> urls;
    // Addresses are compared in list order, so this checks the filtering and the price order
    // together: five offers less two leaves three.
    for (const COffer& offer : helper.m_offers)
        urls.push_back(offer.url);
    EXPECT_EQ(urls, (std::vector<std::wstring>{L"http://second.test/item?id=1&ref=x", L"http://bargain.test/k",
                                               L"http://world.test/k"}));
    EXPECT_EQ(helper.m_pageState, OffersFound);
    // The record is filed under the browser's window handle, not under the page address.
    std::optional<BackLinkRecord> back = BackLinkMap::Instance().Get(window);
    ASSERT_TRUE(back);
    // The name is in lower case although the heading is not.
    EXPECT_EQ(back->productName, L"blue kettle xl 2000");
    EXPECT_EQ(back->shopName, L"corner.test");
    EXPECT_EQ(back->url, url);
}

} // namespace
} // namespace vantro
