// The helper's own operations on its members: the catalogue in its data folder, the shop
// record kept unless a product page is recognised, the coupons, and the page check with a
// price service that cannot be reached.
#include "addon/catalogue/CatalogueDb.h"
#include "addon/core/ShopRecognition.h"
#include "addon/core/VantroHelper.h"
#include "platform/browser/fake/FakeBrowser.h"
#include "tests/services/ServiceTestConfig.h"
#include "tests/support/DevServerProcess.h"
#include "tests/support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace vantro {
namespace {

using platform::browser::fake::CFakeBrowser;

// Calls the helper's own operations directly and checks the members they change. SetUp points the
// price services at a closed port, sets the system language to German, creates the helper and
// fills the catalogue in its data folder. The tests then classify addresses, load coupons and run
// the page check. FindShopForUrl has to fill m_shop before CheckPage is called, because the check
// works with the shop recognised earlier.
class HelperRecognition : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_env.WriteConfig(servicetest::TestConfig(m_closed.hostPort()));
        m_env.env().Set("LANG", "de_DE.UTF-8");
        m_object = platform::com::MakeComObject<CVantroHelper, IVantroHelper>();
        ASSERT_TRUE(m_object);
        // A plain pointer to the object that m_object keeps alive, needed to reach members that
        // are not part of the interface.
        m_helper = static_cast<CVantroHelper*>(m_object.Get());
        std::filesystem::create_directories(m_env.root() / "addon");
        // The trailing slash is needed, since file names are appended to the folder directly.
        m_helper->m_dataFolder = (m_env.root() / "addon").wstring() + L"/";

        CCatalogueDb db(m_helper->m_dataFolder + L"vantro.db");
        ASSERT_TRUE(db.RecreateShopTable());
        // Same host in two languages, each with its own pattern and service, so the result shows
        // which row was chosen.
        ASSERT_TRUE(db.InsertShops({
            ShopRecord{L"shop.example", L"/product/\\d+", L"//h1", L"", L"de", L"pangora"},
            ShopRecord{L"shop.example", L"/produit/\\d+", L"//h1", L"", L"fr", L"shopping"},
        }));
        ASSERT_TRUE(db.RecreateCouponTable());
        ASSERT_TRUE(db.InsertCoupons({CouponRecord{L"shop.example", L"2", L"1", L"7", false}}));
    }

    test::TestEnvironment m_env;
    test::ClosedPort m_closed;  // the price services' host
    CComPtr<IVantroHelper> m_object;
    CVantroHelper* m_helper = nullptr;
};

TEST_F(HelperRecognition, ClassifiesWithTheSystemLanguageAndKeepsTheRecordOfShopPages)
{
    // The marker name shows whether a call wrote to the record: it must survive ShopSite and Idle
    // and be replaced on ProductPage.
    ShopRecord shop{L"keep", L"", L"", L"", L"", L""};
    EXPECT_EQ(m_helper->FindShopForUrl(L"http://shop.example/help", shop), ShopSite);
    EXPECT_EQ(shop.name, L"keep");
    EXPECT_EQ(m_helper->FindShopForUrl(L"about:blank", shop), Idle);
    EXPECT_EQ(m_helper->FindShopForUrl(L"http://other.example/product/1", shop), Idle);
    EXPECT_EQ(shop.name, L"keep");
    // The French row's pattern is not tried: the German rows of the host are the candidates.
    EXPECT_EQ(m_helper->FindShopForUrl(L"http://www.shop.example/produit/1", shop), ShopSite);
    EXPECT_EQ(m_helper->FindShopForUrl(L"http://www.shop.example/product/1", shop), ProductPage);
    EXPECT_EQ(shop.name, L"shop.example");
    EXPECT_EQ(shop.country, L"de");

    // The same helper now accepts the French address, so the language is read at each call and not
    // kept from the start.
    m_env.env().Set("LANG", "fr_FR.UTF-8");
    EXPECT_EQ(m_helper->FindShopForUrl(L"http://www.shop.example/produit/1", shop), ProductPage);
    EXPECT_EQ(shop.service, L"shopping");
}

TEST_F(HelperRecognition, LoadsCouponsIntoTheHelper)
{
    // The first load delivers the coupon as not yet seen but marks it in the catalogue, so the
    // load after about:blank finds it visited.
    m_helper->LoadCoupons(L"http://www.shop.example/product/1");
    ASSERT_EQ(m_helper->m_coupons.size(), 1u);
    EXPECT_FALSE(m_helper->m_coupons[0].visited);
    // An address without a shop empties the list; coupons of the previous page do not stay.
    m_helper->LoadCoupons(L"about:blank");
    EXPECT_TRUE(m_helper->m_coupons.empty());
    m_helper->LoadCoupons(L"http://shop.example/");
    ASSERT_EQ(m_helper->m_coupons.size(), 1u);
    EXPECT_TRUE(m_helper->m_coupons[0].visited);
}

TEST_F(HelperRecognition, PageCheckWithoutReachableServiceClearsTheBackLink)
{
    // The handle is just a number that serves as the key in BackLinkMap; no window stands behind
    // it.
    HWND window = reinterpret_cast<HWND>(std::uintptr_t{0x6001});
    CComPtr<CFakeBrowser> browser = CFakeBrowser::Create(window);
    browser->Load(L"http://shop.example/product/1", L"<h1>Camera</h1>");
    m_helper->m_spWebBrowser = static_cast<IWebBrowser2*>(browser.Get());
    ASSERT_EQ(m_helper->FindShopForUrl(L"http://shop.example/product/1", m_helper->m_shop), ProductPage);
    // A record from an earlier page, so that the check has something to clear.
    BackLinkMap::Instance().Set(window, BackLinkRecord{L"old", L"old.example", L"http://old.example/"});

    m_helper->CheckPage();
    EXPECT_EQ(m_helper->m_pageState, NoOffers);
    EXPECT_TRUE(m_helper->m_offers.empty());
    // Clearing keeps the window's entry and removes only its record: HasEntry stays true while Get
    // has nothing to return.
    EXPECT_TRUE(BackLinkMap::Instance().HasEntry(window));
    EXPECT_EQ(BackLinkMap::Instance().Get(window), std::nullopt);
    // Detaches the helper before the local browser pointer goes out of scope; the helper itself
    // lives on in the fixture.
    m_helper->m_spWebBrowser = nullptr;
}

} // namespace
} // namespace vantro
