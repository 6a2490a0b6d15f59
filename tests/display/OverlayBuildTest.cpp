/*
 * Checks the overlay and the toast methods against fake COM objects, without a real browser. The
 * fake document and its elements share one call log, which records calls by name and in which a
 * test can enter a name to make that call fail. A test hands offers and coupons to the code, then
 * looks at the log for the order of calls and at the fake tree for what was left behind. The later
 * tests go one level up: a fake browser supplies the document and records band requests, and a
 * helper object supplies browser, offers and coupons.
 */
#include <gtest/gtest.h>

#include "addon/core/VantroHelper.h"
#include "addon/display/Overlay.h"
#include "addon/display/ToastMethods.h"
#include "tests/display/FakeDocument.h"

namespace {

using namespace displaytest;
using platform::com::MakeComObject;

// Holds one fresh fake page, so that no call or element carries over between cases. The log has to
// be declared above the document, because members are initialised in declaration order and the
// document's initialiser takes the log.
struct Page {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    CComPtr<IHTMLDocument2> doc = MakeComObject<FakeDocument, IHTMLDocument2>(log);
    FakeDocument& fake() { return *static_cast<FakeDocument*>(doc.Get()); }
    FakeElement& body() { return *AsFake(fake().body); }
    // Receives the elements that BuildOverlay hands to its callback. The raw pointers add no
    // reference, so read them while the page still stands.
    std::vector<IHTMLElement*> subscribed;

    // Fixes the number of visible offers at 5, which turns up again in the onExpandClick argument
    // of the markup. The callback captures this page, so the page must stay in place while the
    // build runs.
    HRESULT Build(const vantro::OfferList& offers, const vantro::CouponList& coupons)
    {
        return vantro::BuildOverlay(doc, offers, coupons, 5, [this](IHTMLElement* e) { subscribed.push_back(e); });
    }
};

// Numbers the offers from 0, so n = 2 gives Kettle 0 and Kettle 1 with different hosts. The
// visible flag keeps its default, which must count as shown: a test that wants hidden offers
// clears it itself.
vantro::OfferList SomeOffers(int n)
{
    vantro::OfferList offers(n);
    for (int i = 0; i < n; ++i) {
        offers[i].text = L"Kettle " + std::to_wstring(i);
        offers[i].url = L"http://other" + std::to_wstring(i) + L".example/kettle";
        offers[i].price = L"19.90";
        offers[i].curr = L"EUR";
    }
    return offers;
}

// One record is enough for the coupon block to appear, although its deal text is 0.
vantro::CouponList OneCoupon()
{
    vantro::CouponRecord r;
    r.name = L"shop.example";
    r.coupon = L"2";
    r.deal = L"0";
    return {r};
}

TEST(BuildOverlay, DocumentCallsInOrder)
{
    Page page;
    // The panel's height limit is the root's client height less 150, so 400 gives the 250px
    // expected below.
    AsFake(page.fake().root)->clientHeight = 400;
    ASSERT_EQ(page.Build(SomeOffers(2), OneCoupon()), S_OK);
    // The whole log is compared, so an added, dropped or moved call fails too. The panel is
    // appended before it gets its id and markup, and the coupon block is looked up last because it
    // comes into being through the panel's innerHTML.
    EXPECT_EQ(page.log->calls,
              (std::vector<std::string>{"compatMode", "createStyleSheet '' -1", "cssText", "body",
                                        "insertAdjacentHTML beforeEnd", "createElement div", "documentElement",
                                        "clientHeight", "appendChild", "id=vantro", "innerHTML",
                                        "getElementById vantroCoupon"}));
    ASSERT_EQ(page.body().children.size(), 1u);
    FakeElement& panel = *AsFake(page.body().children[0]);
    EXPECT_EQ(panel.id, L"vantro");
    EXPECT_NE(panel.innerHTML.find(L"max-height:250px;"), std::wstring::npos);
    EXPECT_NE(panel.innerHTML.find(L"<div id=\"vantroCoupon\">"), std::wstring::npos);
    EXPECT_LT(panel.innerHTML.find(L"vantroCoupon"), panel.innerHTML.find(L"vantroItemsTable"));
    EXPECT_NE(page.body().innerHTML.find(L"<br><script type=\"text/javascript\" defer=\"true\">"), std::wstring::npos);
    ASSERT_EQ(page.subscribed.size(), 1u);
    EXPECT_EQ(AsFake(page.subscribed[0])->id, L"vantroCoupon");
}

// Hidden offers count the same as an empty list. The decision has to fall before the first
// document call, or a page without offers would still gain a style sheet.
TEST(BuildOverlay, NothingToShowLeavesTheDocumentAlone)
{
    Page page;
    auto hidden = SomeOffers(3);
    for (auto& o : hidden)
        o.visible = false;
    EXPECT_EQ(page.Build({}, {}), E_FAIL);
    EXPECT_EQ(page.Build(hidden, {}), E_FAIL);
    EXPECT_TRUE(page.log->calls.empty());
}

// BackCompat gets the 242px sheet and other modes the 232px one. The comparison is case-sensitive,
// so lower-case backcompat gets 232px. A mode that cannot be read, through a failing call or a
// missing interface, counts as BackCompat.
TEST(BuildOverlay, StyleSheetVariantFollowsTheCompatibilityMode)
{
    struct Case {
        const wchar_t* mode;
        bool modeFails;
        bool noInterface;
        bool quirks;
    };
    const Case cases[] = {
        {L"BackCompat", false, false, true},
        {L"CSS1Compat", false, false, false},
        {L"backcompat", false, false, false},
        {L"", true, false, true},
        {L"", false, true, true},
    };
    for (const Case& c : cases) {
        Page page;
        page.fake().compatMode = c.mode;
        page.fake().noMode = c.noInterface;
        if (c.modeFails)
            page.log->failing.insert("compatMode");
        // The result is left unread; the single sheet checked next shows that the build got past
        // the mode query.
        page.Build(SomeOffers(1), {});
        ASSERT_EQ(page.fake().sheets.size(), 1u);
        const std::wstring css = static_cast<FakeSheet*>(page.fake().sheets[0].Get())->cssText;
        // The two widths are tested against opposite values, so a sheet holding both variants or
        // neither fails.
        EXPECT_EQ(css.find(L"width: 242px; background: url(res://Vantro.dll/205)") != std::wstring::npos, c.quirks)
            << c.mode;
        EXPECT_EQ(css.find(L"width: 232px; background: url(res://Vantro.dll/205)") != std::wstring::npos, !c.quirks)
            << c.mode;
    }
}

// A failure stops the build but takes nothing back: what earlier calls did stays on the page. If
// appendChild fails, the sheet and the script are there without a panel. If innerHTML fails, the
// panel is there too and already bears its id, because the id is set before the markup.
TEST(BuildOverlay, AFailingCallEndsTheBuildThere)
{
    struct Case {
        const char* failing;
        size_t sheets;
        bool script;
        size_t children;
        bool withId;
    };
    const Case cases[] = {
        {"createStyleSheet '' -1", 0, false, 0, false},
        {"body", 1, false, 0, false},
        {"insertAdjacentHTML beforeEnd", 1, false, 0, false},
        {"createElement div", 1, true, 0, false},
        {"appendChild", 1, true, 0, false},
        {"innerHTML", 1, true, 1, true},
    };
    for (const Case& c : cases) {
        Page page;
        page.log->failing.insert(c.failing);
        EXPECT_TRUE(FAILED(page.Build(SomeOffers(1), OneCoupon()))) << c.failing;
        EXPECT_EQ(page.fake().sheets.size(), c.sheets) << c.failing;
        EXPECT_EQ(page.body().innerHTML.find(L"<script") != std::wstring::npos, c.script) << c.failing;
        ASSERT_EQ(page.body().children.size(), c.children) << c.failing;
        if (c.children) {
            EXPECT_EQ(AsFake(page.body().children[0])->id, L"vantro");
        }
        // Subscribing comes after the last of these calls, so none of the failures may reach it.
        EXPECT_TRUE(page.subscribed.empty()) << c.failing;
    }
    // A document element that cannot tell its height gives 0 - 150.
    Page page;
    // This failure is tolerated: the build goes on and returns S_OK, unlike in the rows above.
    page.log->failing.insert("clientHeight");
    EXPECT_EQ(page.Build(SomeOffers(1), {}), S_OK);
    EXPECT_NE(AsFake(page.body().children[0])->innerHTML.find(L"max-height:-150px;"), std::wstring::npos);
}

// Either list alone is enough to build a panel, and the part for the empty list is left out of the
// markup.
TEST(BuildOverlay, OnlyCouponsOrOnlyOffers)
{
    Page coupons;
    // 100 - 150 gives -50: the limit goes into the markup without being held at zero.
    AsFake(coupons.fake().root)->clientHeight = 100;
    EXPECT_EQ(coupons.Build({}, OneCoupon()), S_OK);
    const std::wstring& onlyCoupon = AsFake(coupons.body().children[0])->innerHTML;
    EXPECT_NE(onlyCoupon.find(L"max-height:-50px;"), std::wstring::npos);
    EXPECT_NE(onlyCoupon.find(L"vantroCoupon"), std::wstring::npos);
    EXPECT_EQ(onlyCoupon.find(L"vantroItemsTable"), std::wstring::npos);
    EXPECT_EQ(coupons.subscribed.size(), 1u);

    Page offers;
    // Seven offers exceed the limit of 5, and the expand handler is given the limit, not the
    // number of offers.
    EXPECT_EQ(offers.Build(SomeOffers(7), {}), S_OK);
    const std::wstring& onlyOffers = AsFake(offers.body().children[0])->innerHTML;
    EXPECT_EQ(onlyOffers.find(L"vantroCoupon"), std::wstring::npos);
    EXPECT_NE(onlyOffers.find(L"onExpandClick(this, event, 5,"), std::wstring::npos);
    EXPECT_TRUE(offers.subscribed.empty());
    // Without coupons the lookup of vantroCoupon is skipped, so setting the markup is the last
    // call.
    EXPECT_EQ(offers.log->calls.back(), "innerHTML");
}

// Both arguments must yield a node before appendChild is called, which is why the log is still
// empty after a child without one and after a null parent. An error from appendChild itself
// reaches the caller.
TEST(BuildOverlay, AppendChildNodeNeedsBothNodes)
{
    auto log = std::make_shared<CallLog>();
    auto parent = MakeComObject<FakeElement, IHTMLElement>(log, std::wstring(L"BODY"));
    auto child = MakeComObject<FakeElement, IHTMLElement>(log, std::wstring(L"DIV"));
    AsFake(child)->noNode = true;
    EXPECT_EQ(vantro::AppendChildNode(parent, child), E_FAIL);
    EXPECT_EQ(vantro::AppendChildNode(nullptr, parent), E_FAIL);
    EXPECT_TRUE(log->calls.empty());
    AsFake(child)->noNode = false;
    EXPECT_EQ(vantro::AppendChildNode(parent, child), S_OK);
    log->failing.insert("appendChild");
    EXPECT_EQ(vantro::AppendChildNode(parent, child), E_FAIL);
}

// ShowIn first looks for an element with the id vantro. If it is there, setting its display to
// block is the whole job and the new lists are ignored: the nine offers and the coupon leave the
// markup of the first two offers as it was.
TEST(ToastLayer, ASecondShowMakesTheClosedPanelVisibleWithoutRebuilding)
{
    Page page;
    auto browser = MakeComObject<FakeBrowser, IWebBrowser2>(CComPtr<IDispatch>(page.doc.Get()));
    vantro::CToastMethodLayer layer;
    EXPECT_EQ(layer.maxVisibleOffers, 5);
    layer.ShowIn(browser, SomeOffers(2), {}, {});
    ASSERT_EQ(page.body().children.size(), 1u);
    FakeElement& panel = *AsFake(page.body().children[0]);
    const std::wstring first = panel.innerHTML;
    static_cast<FakeStyle*>(panel.style.Get())->display = L"none";   // the close button

    // Drops the calls of the first build so that the comparison covers the second show alone.
    page.log->calls.clear();
    layer.ShowIn(browser, SomeOffers(9), OneCoupon(), {});
    EXPECT_EQ(page.log->calls, (std::vector<std::string>{"getElementById vantro", "style.display=block"}));
    EXPECT_EQ(static_cast<FakeStyle*>(panel.style.Get())->display, L"block");
    EXPECT_EQ(page.body().children.size(), 1u);
    EXPECT_EQ(panel.innerHTML, first);
}

// Three ways to end early. Without a document nothing is called. With a document but empty lists,
// the lookup for an existing panel still comes first, hence the one logged call. With a null
// browser the call just has to return.
TEST(ToastLayer, NoDocumentOrNothingToShowChangesNothing)
{
    Page page;
    auto browser = MakeComObject<FakeBrowser, IWebBrowser2>(CComPtr<IDispatch>(page.doc.Get()));
    static_cast<FakeBrowser*>(browser.Get())->documentFails = true;
    vantro::CToastMethodLayer layer;
    layer.ShowIn(browser, SomeOffers(2), OneCoupon(), {});
    EXPECT_TRUE(page.log->calls.empty());
    static_cast<FakeBrowser*>(browser.Get())->documentFails = false;
    layer.ShowIn(browser, {}, {}, {});
    EXPECT_EQ(page.log->calls, (std::vector<std::string>{"getElementById vantro"}));
    layer.ShowIn(nullptr, SomeOffers(2), {}, {});
}

// ShowBar speaks to the browser and leaves the document untouched. Each call becomes one request
// with three VARIANTs, whose types matter as much as their values, because vt tells the receiver
// which member to read.
TEST(ToastBackLink, ShowsAndHidesTheBandByItsClassId)
{
    Page page;
    auto browser = MakeComObject<FakeBrowser, IWebBrowser2>(CComPtr<IDispatch>(page.doc.Get()));
    vantro::CToastMethodBackLink::ShowBar(browser, true);
    vantro::CToastMethodBackLink::ShowBar(browser, false);
    auto& bars = static_cast<FakeBrowser*>(browser.Get())->bars;
    ASSERT_EQ(bars.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(bars[i].clsid.vt, VT_BSTR);
        EXPECT_EQ(platform::com::BstrText(bars[i].clsid.bstrVal), L"{4AB3A2EF-0A18-4191-9E53-5E0434404282}");
        EXPECT_EQ(bars[i].show.vt, VT_BOOL);
        // The first request shows the band and the second hides it. Shown is stored as 1, not as
        // VARIANT_TRUE, which is -1.
        EXPECT_EQ(bars[i].show.boolVal, i == 0 ? 1 : 0);
        EXPECT_EQ(bars[i].size.vt, VT_I4);
        EXPECT_EQ(bars[i].size.lVal, 0);
    }
    EXPECT_TRUE(page.log->calls.empty());
}

// 3 selects the layer and 4 the back link. The other numbers tried, a negative one included, fall
// back to the layer with its limit of 5.
TEST(OpenToast, MethodNumbers)
{
    // The temporary returned by CreateToastMethod lives until the end of the full expression, so
    // get() is valid inside the cast.
    EXPECT_NE(dynamic_cast<vantro::CToastMethodLayer*>(vantro::CreateToastMethod(3).get()), nullptr);
    EXPECT_NE(dynamic_cast<vantro::CToastMethodBackLink*>(vantro::CreateToastMethod(4).get()), nullptr);
    for (int other : {0, 1, 2, 5, -1, 1000}) {
        auto method = vantro::CreateToastMethod(other);
        auto* layer = dynamic_cast<vantro::CToastMethodLayer*>(method.get());
        ASSERT_NE(layer, nullptr) << other;
        EXPECT_EQ(layer->maxVisibleOffers, 5);
    }
}

} // namespace

namespace {

// Follows the route from method number to page through a helper. 7 and 0 reach the layer by the
// fallback, while 4 asks for the band and leaves the document alone.
TEST(OpenToast, ShowsThePageOfTheHelperByItsMethod)
{
    struct Case {
        std::int32_t method;
        bool overlay;
    };
    for (const Case c : {Case{3, true}, Case{4, false}, Case{7, true}, Case{0, true}}) {
        Page page;
        auto browser = MakeComObject<FakeBrowser, IWebBrowser2>(CComPtr<IDispatch>(page.doc.Get()));
        CComPtr<vantro::IVantroHelper> unknown;
        ASSERT_EQ(vantro::CVantroHelper::CreateInstance(nullptr, vantro::IVantroHelper::iid,
                                                        reinterpret_cast<void**>(&unknown)),
                  S_OK);
        // The cast takes no reference of its own; the smart pointer named unknown keeps the helper
        // alive.
        auto* helper = static_cast<vantro::CVantroHelper*>(unknown.Get());
        helper->m_spWebBrowser = browser;
        helper->m_offers = SomeOffers(6);
        helper->m_coupons = OneCoupon();

        vantro::OpenToast(c.method, helper);
        auto& bars = static_cast<FakeBrowser*>(browser.Get())->bars;
        if (c.overlay) {
            ASSERT_EQ(page.body().children.size(), 1u) << c.method;
            EXPECT_NE(AsFake(page.body().children[0])->innerHTML.find(L"onExpandClick(this, event, 5,"),
                      std::wstring::npos);
            ASSERT_TRUE(helper->m_couponElement) << "the coupon block goes to the helper's click handler";
            EXPECT_EQ(AsFake(helper->m_couponElement)->id, L"vantroCoupon");
            EXPECT_TRUE(bars.empty());
        } else {
            EXPECT_TRUE(page.log->calls.empty()) << c.method;
            ASSERT_EQ(bars.size(), 1u);
            EXPECT_EQ(bars[0].show.boolVal, 1);
            // A fresh back link object can hide the band, so hiding needs nothing remembered from
            // the object that showed it.
            vantro::CToastMethodBackLink().Hide(helper);
            ASSERT_EQ(bars.size(), 2u);
            EXPECT_EQ(bars[1].show.boolVal, 0);
        }
        // Runs while helper, browser and page are all still there: at the end of the loop body
        // they go in reverse order, the helper's pointer first.
        helper->SubscribeCouponClick(nullptr);
    }
    // With a null helper there is no browser to reach, and the call just has to return.
    vantro::OpenToast(3, nullptr);
}

} // namespace
