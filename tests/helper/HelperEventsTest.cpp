// The helper's reactions to browser and element events, on the in-memory browser with a real
// catalogue file.
#include "tests/helper/HelperFixture.h"

#include "addon/catalogue/CatalogueDb.h"
#include "tests/support/DevServerProcess.h"

#include <filesystem>

namespace vantro::test {
namespace {

using platform::browser::fake::CFakeBrowser;
using platform::browser::fake::CFakeDocument;

// The other fields keep their defaults; the tests rely on an offer being visible from the start.
COffer Offer(const std::wstring& shop, const std::wstring& url)
{
    COffer offer;
    offer.shop = shop;
    offer.url = url;
    return offer;
}

// Gives each test an attached helper and a catalogue of one shop, shop.test, with product pages
// under /product/ plus digits and one coupon with link id 77. Tests set the helper's members
// directly to reach a state, then fire browser events at it and compare the members afterwards.
class HelperEventsTest : public HelperTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it provides the configuration, clock and counter
        // name that the attachment below depends on.
        HelperTest::SetUp();
        std::filesystem::create_directories(m_env.catalogueFile().parent_path());
        CCatalogueDb db(m_env.catalogueFile().wstring());
        ASSERT_TRUE(db.RecreateShopTable());
        ASSERT_TRUE(db.InsertShops({ShopRecord{L"shop.test", L"/product/[0-9]+", L"//h1", L"", L"en", L"shopping"}}));
        ASSERT_TRUE(db.RecreateCouponTable());
        ASSERT_TRUE(db.InsertCoupons({CouponRecord{L"shop.test", L"2", L"1", L"77", false}}));
        SetFirstStart(false);  // the first-start actions have their own tests
        // Attached last, so that the catalogue is filled and the first-start setting is off when
        // SetSite runs.
        m_a = AttachNew();
    }
    void TearDown() override
    {
        // Detaches while the environment still stands; the base TearDown unlinks the counter
        // section that an attached helper holds.
        m_a.helper->SetSite(nullptr);
        HelperTest::TearDown();
    }
    CVantroHelper& H() { return *m_a.helper; }
    CFakeBrowser& B() { return *m_a.browser; }

    // The page shows offers of three stores.
    void ShowOffers()
    {
        // None of the three hosts is in the catalogue, so only this list can give their addresses
        // a meaning.
        H().m_offers = {Offer(L"a", L"http://a.test/item?id=1"), Offer(L"b", L"http://b.test/item"),
                        Offer(L"c", L"http://c.test/")};
        H().m_pageState = OffersFound;
    }
    // Follows the order of m_offers, so {true, false, true} means that the offer of shop b is
    // hidden.
    std::vector<bool> Visible() const
    {
        std::vector<bool> v;
        for (auto& o : m_a.helper->m_offers) v.push_back(o.visible);
        return v;
    }

    Attached m_a;
};

TEST_F(HelperEventsTest, ProductPageOfACatalogueShopIsRecognised)
{
    struct Case {
        const wchar_t* url;
        PageState state;
    };
    // Host and path both count: /product/12 is a product page on shop.test, another path there is
    // just the shop's site, and the same product path on an unknown host gives Idle.
    for (const Case& c : {Case{L"http://shop.test/product/12", ProductPage}, Case{L"http://shop.test/about", ShopSite},
                          Case{L"http://elsewhere.test/product/12", Idle}}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.url)));
        EXPECT_TRUE(B().FireBeforeNavigate2(c.url));
        EXPECT_EQ(H().m_pageState, c.state);
    }
    // The loop ended on an unknown host, so the product page is entered again before its shop and
    // coupons are checked.
    B().FireBeforeNavigate2(L"http://shop.test/product/12");
    EXPECT_EQ(H().m_shop.name, L"shop.test");
    EXPECT_EQ(H().m_shop.service, L"shopping");
    ASSERT_EQ(H().m_coupons.size(), 1u);
    EXPECT_EQ(H().m_coupons[0].link_id, L"77");
}

TEST_F(HelperEventsTest, FrameNavigationChangesNothing)
{
    // In this state the address of offer b would lead to BackLink if the page itself went there,
    // so an unchanged state shows that frames are told apart from the page.
    ShowOffers();
    auto frame = B().AddFrame();
    frame->Load(L"http://b.test/item");  // even an offer's address, in a frame
    frame->Load(L"http://shop.test/product/1");
    EXPECT_EQ(H().m_pageState, OffersFound);
    EXPECT_EQ(H().m_offers.size(), 3u);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(H().m_coupons.empty());  // no coupon lookup for the frame's host
}

TEST_F(HelperEventsTest, FollowingAnOfferKeepsTheOffersAndEntersBackLink)
{
    ShowOffers();
    B().FireBeforeNavigate2(L"http://b.test/item");
    EXPECT_EQ(H().m_pageState, BackLink);
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, true}));
    // The completion of the followed page must not undo the state that its navigation has set.
    B().FireDocumentComplete(L"http://b.test/item");
    EXPECT_EQ(H().m_pageState, BackLink);

    // Another offer from there moves the hidden mark.
    B().FireBeforeNavigate2(L"http://a.test/item?id=1");
    EXPECT_EQ(H().m_pageState, BackLink);
    EXPECT_EQ(Visible(), (std::vector<bool>{false, true, true}));

    // Anything else drops the offers and classifies the address afresh.
    B().FireBeforeNavigate2(L"http://shop.test/product/99");
    EXPECT_EQ(H().m_pageState, ProductPage);
    EXPECT_TRUE(H().m_offers.empty());
}

TEST_F(HelperEventsTest, OnlyTheExactAddressOfAnOfferCountsAsFollowingIt)
{
    for (const wchar_t* url : {L"http://B.test/item", L"http://b.test/item/", L"http://b.test/ite", L"http://b.test/item#x"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(url)));
        // Every miss empties the list and sets Idle, so both are restored for the next address.
        ShowOffers();
        B().FireBeforeNavigate2(url);
        EXPECT_EQ(H().m_pageState, Idle);
        EXPECT_TRUE(H().m_offers.empty());
    }
}

TEST_F(HelperEventsTest, OffersAreLookedForOnlyFromOffersFoundOrIdle)
{
    struct Case {
        PageState from;
        PageState to;
    };
    // The address is that of offer c each time, so the starting state alone decides. From the last
    // three states the matching offer is not looked for, and c.test, unknown to the catalogue,
    // ends in Idle.
    for (const Case& c : {Case{Idle, BackLink}, Case{OffersFound, BackLink}, Case{BackLink, BackLink},
                          Case{NoOffers, Idle}, Case{ShopSite, Idle}, Case{ProductPage, Idle}}) {
        SCOPED_TRACE(static_cast<int>(c.from));
        ShowOffers();
        H().m_pageState = c.from;
        B().FireBeforeNavigate2(L"http://c.test/");
        EXPECT_EQ(H().m_pageState, c.to);
        // The offers survive exactly when the new state is BackLink.
        EXPECT_EQ(H().m_offers.empty(), c.to != BackLink);
    }
}

TEST_F(HelperEventsTest, EventsOfAnotherBrowserOrAfterDetachmentAreIgnored)
{
    ShowOffers();
    auto stranger = CFakeBrowser::Create();
    // An event that names another browser object (not this helper's).
    H().OnBeforeNavigate2(stranger->AsDispatch(), nullptr);
    H().OnBeforeNavigate2(nullptr, nullptr);
    EXPECT_EQ(H().m_pageState, OffersFound);
    // Once detached, the helper must ignore even the browser it used to belong to, and the
    // detachment itself leaves state and offers as they were.
    H().SetSite(nullptr);
    H().OnBeforeNavigate2(B().AsDispatch(), nullptr);
    EXPECT_EQ(H().m_pageState, OffersFound);
    EXPECT_EQ(H().m_offers.size(), 3u);
    // Restores the attachment made in SetUp, which TearDown ends.
    H().SetSite(B().AsDispatch());
}

TEST_F(HelperEventsTest, CouponClickOpensTheDealsPageInANewTabAndStopsTheLink)
{
    // The helper was attached before this setting was written, so P1 in the address expected below
    // shows that the partner id is read at the click and not kept from the attachment.
    SetPartnerId(L"P1");
    auto doc = CFakeDocument::Create(L"http://shop.test/", L"<a id=vantroCoupon href=#>coupons</a><a id=other>x</a>");
    auto* block = doc->FindById(L"vantroCoupon");

    H().SubscribeCouponClick(block);
    EXPECT_EQ(block->ClickSubscribers(), 1u);
    EXPECT_EQ(block->Click().vt, VT_EMPTY);  // no coupons: nothing at all
    EXPECT_TRUE(B().navigateCalls.empty());

    // The address takes the link id of the first coupon, 77 and not 88, and the visited mark on
    // that coupon does not hold the page back.
    H().m_coupons = {CouponRecord{L"shop.test", L"2", L"1", L"77", true}, CouponRecord{L"shop.test", L"", L"", L"88", false}};
    VARIANT result = block->Click();
    // An integer 0 is the answer that stops the link's own action; the empty VARIANT returned
    // without coupons leaves the link alone.
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, 0);
    ASSERT_EQ(B().navigateCalls.size(), 1u);
    const auto& call = B().navigateCalls[0];
    EXPECT_EQ(call.url, L"http://site.test/deals/?storeid=77&partnerid=P1");
    EXPECT_EQ(call.flags.vt, VT_I4);
    EXPECT_EQ(call.Flags(), navOpenInNewTab);
    // Arguments without a meaning here are passed as integer zeros, not as empty variants.
    for (const VARIANT* v : {&call.targetFrame, &call.postData, &call.headers}) {
        EXPECT_EQ(v->vt, VT_I4);
        EXPECT_EQ(v->lVal, 0);
    }
    EXPECT_EQ(B().openedTabs.size(), 1u);
    EXPECT_EQ(B().RunPending(), 0);  // this tab keeps its page

    // A new overlay's block takes the subscription over.
    auto* other = doc->FindById(L"other");
    H().SubscribeCouponClick(other);
    EXPECT_EQ(block->ClickSubscribers(), 0u);
    EXPECT_EQ(other->ClickSubscribers(), 1u);
    // The coupons are still set, so the count stays at 1 only because the old block has lost its
    // subscription. Without that, an outdated overlay could open a second tab.
    block->Click();
    EXPECT_EQ(B().navigateCalls.size(), 1u);
}

TEST_F(HelperEventsTest, PaneClickPrefersTheDealsPage)
{
    H().OnPaneClick();  // nothing to show
    EXPECT_TRUE(B().navigateCalls.empty());
    ShowOffers();
    H().OnPaneClick();  // offers only: the toast, no navigation
    EXPECT_TRUE(B().navigateCalls.empty());
    H().m_coupons = {CouponRecord{L"shop.test", L"2", L"1", L"77", false}};
    H().OnPaneClick();
    ASSERT_EQ(B().openedTabs.size(), 1u);
    // The comparison ends before the partner id, which this test does not set.
    EXPECT_EQ(B().openedTabs[0].rfind(L"http://site.test/deals/?storeid=77&partnerid=", 0), 0u);
}

TEST_F(HelperEventsTest, ReleasedHelperIgnoresClicksOnItsCouponBlock)
{
    auto doc = CFakeDocument::Create(L"http://shop.test/", L"<a id=vantroCoupon>c</a>");
    auto* block = doc->FindById(L"vantroCoupon");
    // A second helper is used so that its release leaves m_a intact for TearDown.
    auto extra = AttachNew();
    extra.helper->m_coupons = {CouponRecord{L"shop.test", L"2", L"1", L"77", false}};
    extra.helper->SubscribeCouponClick(block);
    extra.helper->SetSite(nullptr);
    // The block outlives the test's last reference to the helper. A coupon is set, so a click
    // handled as usual would return VT_I2; VT_EMPTY shows that it had no effect.
    extra.helper.Release();
    EXPECT_EQ(block->Click().vt, VT_EMPTY);
}

// Puts a real local server in the place of the partner site, so that the first-start notification
// can be read back from the requests it received. The helper is attached in each test, after the
// settings are chosen.
class FirstStartTest : public HelperTest {
protected:
    void SetUp() override
    {
        HelperTest::SetUp();
        m_server = std::make_unique<DevServerProcess>(m_env.root());
        // WriteConfig adds its closed ports with emplace, which leaves existing keys alone, so
        // partner.host keeps this port while the other servers stay unreachable.
        WriteConfig({{"partner.host", "127.0.0.1:" + std::to_string(m_server->port())}});
        SetRegistryString(L"chash", L"h4sh");
        SetPartnerId(L"pid7");
    }
    // Filters by path, so that other requests to the server do not disturb the counts.
    std::vector<std::string> Pings()
    {
        std::vector<std::string> pings;
        for (auto& line : m_server->Requests())
            if (line.find("/zelko/") != std::string::npos) pings.push_back(line);
        return pings;
    }
    std::unique_ptr<DevServerProcess> m_server;
};

TEST_F(FirstStartTest, FirstPageSendsTheNotificationThenShowsTheDemoOnce)
{
    auto a = AttachNew();  // firststart and showdemo absent: both true
    a.browser->Load(L"http://first.test/");
    // Read without waiting, so the notification must have reached the server by the time Load
    // returns.
    auto pings = Pings();
    ASSERT_EQ(pings.size(), 1u);
    // The space at the end closes the address in the HTTP request line, so nothing may follow the
    // partner id.
    EXPECT_EQ(pings[0].rfind("GET /zelko/start/h4sh/ie/?fid=pid7 ", 0), 0u) << pings[0];
    EXPECT_FALSE(GetFirstStart());
    EXPECT_FALSE(GetShowDemo());
    ASSERT_EQ(a.browser->navigateCalls.size(), 1u);  // the demo page, in this tab
    const auto& call = a.browser->navigateCalls[0];
    for (const VARIANT* v : {&call.flags, &call.targetFrame, &call.postData, &call.headers}) {
        EXPECT_EQ(v->vt, VT_I4);
        EXPECT_EQ(v->lVal, 0);
    }
    // The demo page's own completion finds both settings false.
    a.browser->Load(L"http://site.test/demo/");
    EXPECT_EQ(Pings().size(), 1u);
    EXPECT_EQ(a.browser->navigateCalls.size(), 1u);
    a.helper->SetSite(nullptr);
}

TEST_F(FirstStartTest, DemoOnlyOnTheFirstStart)
{
    SetFirstStart(false);
    // The demo setting alone does nothing: it is neither acted on nor cleared while the first
    // start is over.
    SetShowDemo(true);
    auto a = AttachNew();
    a.browser->Load(L"http://first.test/");
    EXPECT_TRUE(Pings().empty());
    EXPECT_TRUE(a.browser->navigateCalls.empty());
    EXPECT_TRUE(GetShowDemo());
    a.helper->SetSite(nullptr);
}

TEST_F(FirstStartTest, UnreachablePartnerSiteIsIgnored)
{
    // Replaces the configuration from SetUp, so partner.host falls back to a closed port. The
    // first start must count as done although the notification could not be delivered.
    WriteConfig({});
    SetShowDemo(false);
    auto a = AttachNew();
    a.browser->Load(L"http://first.test/");
    EXPECT_FALSE(GetFirstStart());
    a.helper->SetSite(nullptr);
}

}  // namespace
}  // namespace vantro::test

namespace vantro::test {
namespace {

// The page completion's toast and back link, with the real toast methods on the in-memory page
// (the price services' ports are closed).
class HelperToastTest : public HelperEventsTest {
protected:
    // The document is tested first because there may be none before a page is loaded.
    bool HasOverlay() { return B().Document() && B().Document()->FindById(L"vantro") != nullptr; }
};

TEST_F(HelperToastTest, CouponsAnnounceThemselvesOncePerShop)
{
    B().Load(L"http://shop.test/", L"<p>home</p>");
    EXPECT_EQ(H().m_pageState, ShopSite);
    // The lookup returns the coupon with its earlier mark, still false, and sets the mark in the
    // catalogue. The lookup for the second page therefore returns it as visited.
    ASSERT_EQ(H().m_coupons.size(), 1u);
    EXPECT_TRUE(HasOverlay());
    EXPECT_NE(B().Document()->FindById(L"vantroCoupon"), nullptr);

    // A second page of the shop: the coupons are now marked visited, no toast for them alone.
    B().Load(L"http://shop.test/contact", L"<p>contact</p>");
    ASSERT_EQ(H().m_coupons.size(), 1u);
    EXPECT_TRUE(H().m_coupons[0].visited);
    EXPECT_FALSE(HasOverlay());
}

TEST_F(HelperToastTest, ProductPageWithoutAnswerFromTheServiceHasNoOffers)
{
    // The page is recognised as a product page, but the price lookup fails at a closed port, and
    // that failure moves the state on to NoOffers.
    B().Load(L"http://shop.test/product/12", L"<h1>Blue Kettle</h1>");
    EXPECT_EQ(H().m_pageState, NoOffers);
    EXPECT_TRUE(H().m_offers.empty());
}

TEST_F(HelperToastTest, FollowedOfferShowsTheBackLinkAndTheRemainingOffersAgain)
{
    B().Load(L"http://elsewhere.test/", L"<p>x</p>");
    ShowOffers();
    // Drops the calls recorded for the first page, so that those read below belong to the store
    // page.
    B().browserBarCalls.clear();
    B().Load(L"http://b.test/item", L"<p>store</p>");
    EXPECT_EQ(H().m_pageState, BackLink);
    ASSERT_FALSE(B().browserBarCalls.empty());
    // The last call is taken here because it decides what remains on screen.
    const auto& shown = B().browserBarCalls.back();
    EXPECT_EQ(platform::com::VariantText(&shown.clsid), platform::com::GuidToString(CLSID_VantroBand));
    EXPECT_TRUE(platform::com::VariantBool(&shown.show));
    EXPECT_TRUE(HasOverlay());  // offers remain
    EXPECT_EQ(Visible(), (std::vector<bool>{true, false, true}));

    B().browserBarCalls.clear();
    // This address is no offer, so the offers are dropped and no overlay has anything left to
    // show.
    B().Load(L"http://elsewhere.test/next", L"<p>y</p>");
    ASSERT_FALSE(B().browserBarCalls.empty());
    EXPECT_FALSE(platform::com::VariantBool(&B().browserBarCalls.front().show));  // the back link closes
    EXPECT_EQ(H().m_pageState, Idle);
    EXPECT_FALSE(HasOverlay());
}

}  // namespace
}  // namespace vantro::test
