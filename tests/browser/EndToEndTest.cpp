// Vantro in vantro-browser on a real Chromium, against vantro-devserver: the road of a product
// page from the first start to the way back.
#include "platform/registry/Registry.h"
#include "platform/text/Text.h"
#include "tests/browser/World.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace std::chrono_literals;
using vantro::test::CWorld;
using vantro::test::WorldOptions;
using platform::cdp::Json;

namespace {

// Tries the condition up to 600 times with 50 ms between tries, so it gives up after about 30
// seconds plus the time the condition itself takes. It reports a timeout by returning false, so
// callers wrap it in ASSERT_TRUE.
bool Eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 600; ++i) {
        if (condition()) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

std::string PaneText(host::CTab& tab) { return platform::WideToUtf8(tab.PaneText()); }

// Counts the DocumentComplete events of the tab's frames (not of the tab itself) whose address
// holds `part`, as a second subscriber beside the helpers.
class CFrameCompletions {
public:
    // Subscribes for the whole life of the object. The tab is held by reference and must outlive
    // it.
    CFrameCompletions(host::CTab& tab, std::wstring part) : m_tab(tab), m_part(std::move(part))
    {
        // The callback captures this, so the sink is made in the constructor body, when the fields
        // it reads and counts in have been initialised.
        m_sink = platform::com::CDispatchSink::Create(
            DIID_DWebBrowserEvents2, [this](DISPID id, DISPPARAMS* params, VARIANT*) {
                if (id != DISPID_DOCUMENTCOMPLETE) return S_OK;
                // Argument 0 is the browser object that completed, argument 1 its address. Both
                // objects are brought to IUnknown before they are compared, because COM promises a
                // stable pointer per object for that interface alone; two other interface pointers
                // of one object may differ.
                CComQIPtr<IUnknown> source(platform::com::VariantDispatch(platform::com::DispatchArgument(params, 0)));
                CComQIPtr<IUnknown> top(static_cast<IWebBrowser2*>(m_tab.Browser()));
                std::wstring url = platform::com::VariantText(platform::com::DispatchArgument(params, 1));
                if (source.Get() != top.Get() && url.find(m_part) != std::wstring::npos) ++m_count;
                return S_OK;
            });
        EXPECT_EQ(AtlAdvise(static_cast<IWebBrowser2*>(tab.Browser()), m_sink, DIID_DWebBrowserEvents2, &m_cookie), S_OK);
    }
    ~CFrameCompletions()
    {
        // A tab that has no browser any more has nothing left to unsubscribe from.
        if (m_tab.Browser()) AtlUnadvise(static_cast<IWebBrowser2*>(m_tab.Browser()), DIID_DWebBrowserEvents2, m_cookie);
    }
    int Count() const { return m_count; }

private:
    host::CTab& m_tab;
    std::wstring m_part;
    CComPtr<platform::com::CDispatchSink> m_sink;
    DWORD m_cookie = 0;
    // Atomic, because the test polls Count() while the callback may be running on another thread.
    std::atomic<int> m_count{0};
};

}  // namespace

TEST(EndToEnd, FirstStartSendsTheNotificationAndShowsTheDemoPageOnce)
{
    CWorld world(WorldOptions{.firstStart = true});
    // The empty address opens the tab without loading a page, so that the load below can wait for
    // the demo page instead of the address it asks for.
    host::CTab* tab = world.Open("");
    ASSERT_TRUE(tab);
    // The first page completes; the helper then opens the demo page in the same tab.
    ASSERT_TRUE(world.Load(*tab, world.Web("/tracking/"), "/demo/"));
    // One request, although two pages have completed by now. Both flags read 0 afterwards, which
    // is what keeps later pages from repeating the first start.
    EXPECT_EQ(world.Requests("/zelko/start/").size(), 1u);
    EXPECT_EQ(world.Dword(L"firststart"), 0u);
    EXPECT_EQ(world.Dword(L"showdemo"), 0u);
    // Later pages are left alone.
    ASSERT_TRUE(world.Load(*tab, world.Shop("teapotcorner", "/")));
    auto done = tab->CompletedDocuments();
    // Counts over everything the tab has completed, not just its last page: a demo page opened
    // again by the shop page would make this 2.
    EXPECT_EQ(std::count_if(done.begin(), done.end(), [](auto& u) { return u.find("/demo/") != std::string::npos; }), 1);
    EXPECT_EQ(world.Requests("/zelko/start/").size(), 1u);
}

TEST(EndToEnd, TheTrackingCookieOfOneRunGivesThePartnerIdToTheNextRunsFirstStart)
{
    // Both cases visit the same tracking page and restart; only the profile differs. The lasting
    // one carries the cookie into the second run, which then learns P-4711. The throw-away one
    // loses it, and the id stays empty.
    struct Case {
        bool lastingProfile;
        std::string partnerId;  // what the second run learns
    };
    for (const Case& c : {Case{true, "P-4711"}, Case{false, ""}}) {
        SCOPED_TRACE(c.lastingProfile ? "lasting profile" : "throw-away profile");
        CWorld world(WorldOptions{.lastingProfile = c.lastingProfile});
        host::CTab* tab = world.Open(world.Web("/tracking/?id=P-4711"));
        ASSERT_TRUE(tab);
        // The helper attached before the page set the cookie: nothing learnt yet.
        EXPECT_EQ(world.String(L"partnerId"), L"");
        // The restart replaces the browser but keeps the world's settings and the server's request
        // log. The world began with firststart at 0, so the flag is raised by hand for the second
        // run, and showdemo is cleared so that the shop page is not followed by the demo page.
        world.RestartBrowser();
        world.SetDword(L"firststart", 1);
        world.SetDword(L"showdemo", 0);
        tab = world.Open(world.Shop("teapotcorner", "/"));
        ASSERT_TRUE(tab);
        EXPECT_EQ(platform::WideToUtf8(world.String(L"partnerId")), c.partnerId);
        auto pings = world.Requests("/zelko/start/");
        // The log covers both runs, so a single request also shows that the first run, a later
        // start by its settings, sent none.
        ASSERT_EQ(pings.size(), 1u);
        // The space after the id is part of the search and marks where the address ends. With an
        // empty id the text is "/ie/?fid= ", which matches only if nothing follows the equals
        // sign.
        EXPECT_NE(pings[0].find("/ie/?fid=" + c.partnerId + " "), std::string::npos) << pings[0];
    }
}

TEST(EndToEnd, AProductPageShowsOffersInTheOverlayAndThePane)
{
    CWorld world;
    host::CTab* tab = world.Open(world.Product("kettleworld"));
    ASSERT_TRUE(tab);
    // Kettle World's own offer is dropped; the other stores' remain.
    int rows = world.OverlayRows(*tab);
    EXPECT_GE(rows, 2);
    // The script yields a boolean, which Evaluate hands back as its JSON text, hence the
    // comparison with the word false.
    EXPECT_EQ(world.Evaluate(*tab, "[...document.querySelectorAll('#vantroItemsTable a')].some(a => a.href.includes('kettleworld'))"),
              "false");
    EXPECT_EQ(world.Evaluate(*tab, "String(!!document.getElementById('vantroCoupon'))"), "true");
    // Coupons of the shop decide the pane's text.
    EXPECT_EQ(PaneText(*tab), "Coupons available");
    // The page, its overlay and its pane text together cost one search request.
    EXPECT_EQ(world.Requests("GeneralSearch").size(), 1u);
    // The pictures of the overlay come from the module.
    EXPECT_EQ(world.Evaluate(*tab, "String(getComputedStyle(document.getElementById('vantroLogo')).backgroundImage.includes('vantro-res'))"),
              "true");
    // The promise resolves on failure too, with the word missing, so an absent picture shows up as
    // a plain mismatch and not as a script that never ends. The width proves that the bytes
    // arrived and were decoded as a picture.
    EXPECT_EQ(world.Evaluate(*tab, "new Promise(r => { const i = new Image(); i.onload = () => r(String(i.naturalWidth));"
                                   " i.onerror = () => r('missing'); i.src = 'http://vantro-res.invalid/Vantro.dll/zelkoHead.png'; })"),
              "242");
}

TEST(EndToEnd, PagesThatAreNoProductPagesStayQuiet)
{
    CWorld world;
    host::CTab* tab = world.Open(world.Shop("teapotcorner", "/"));
    ASSERT_TRUE(tab);
    // -1 means that the page has no overlay at all; an overlay without offers would give 0.
    EXPECT_EQ(world.OverlayRows(*tab), -1);
    EXPECT_EQ(PaneText(*tab), "Vantro");
    ASSERT_TRUE(world.Load(*tab, world.Web("/demo/")));
    EXPECT_EQ(world.OverlayRows(*tab), -1);
    EXPECT_EQ(PaneText(*tab), "Vantro");
    // Quiet towards the servers as well: neither of the two pages led to a search.
    EXPECT_TRUE(world.Requests("GeneralSearch").empty());
    EXPECT_TRUE(world.Requests("livexml").empty());
}

TEST(EndToEnd, AFrameInsideAProductPageChangesNothing)
{
    CWorld world;
    host::CTab* tab = world.Open(world.Product("teapotcorner"));
    ASSERT_TRUE(tab);
    int rows = world.OverlayRows(*tab);
    ASSERT_GE(rows, 1);
    EXPECT_EQ(PaneText(*tab), "Prices found");
    // Taken before the frame moves, so that any search the frame causes shows as a difference
    // further down.
    size_t searches = world.Requests("livexml").size();
    // The banner frame goes to another shop's product page: the page keeps its state.
    CFrameCompletions frameDone(*tab, L"/kettleworld/product/");
    // The frame loads after this script has returned. The subscription above must therefore exist
    // already, or the completion could pass unseen and the wait below would run out.
    world.Evaluate(*tab, "document.getElementById('banner').src = '/kettleworld/product/blue-kettle-xl-2000.html', ''");
    ASSERT_TRUE(Eventually([&] { return frameDone.Count() > 0; }));
    tab->Sync();  // the helpers have handled the frame's DocumentComplete too
    EXPECT_EQ(PaneText(*tab), "Prices found");
    EXPECT_EQ(world.OverlayRows(*tab), rows);
    EXPECT_EQ(world.Requests("livexml").size(), searches);
    EXPECT_TRUE(world.Requests("GeneralSearch").empty());
}

TEST(EndToEnd, FollowingAnOfferShowsTheWayBackAndTheOtherOffers)
{
    CWorld world;
    host::CTab* tab = world.Open(world.Product("kettleworld"));
    ASSERT_TRUE(tab);
    int rows = world.OverlayRows(*tab);
    // At least two are needed: one offer is followed, and one must remain for the toast on the
    // next page.
    ASSERT_GE(rows, 2);
    // The link is chosen by the shop's name in its address, not by its position, so the order of
    // the offers does not matter.
    ASSERT_TRUE(world.ClickAndWait(*tab, "#vantroItemsTable a[href*=\"teapotcorner\"]", "/teapotcorner/product/"));
    EXPECT_TRUE(tab->BandVisible());
    std::string band = platform::WideToUtf8(tab->BandText());
    EXPECT_EQ(band, "Go back to blue kettle xl 2000 at kettleworld.test:" + std::to_string(world.port()));
    // The toast comes again, without the offer that was followed.
    EXPECT_EQ(world.OverlayRows(*tab), rows - 1);
    EXPECT_EQ(world.Evaluate(*tab, "[...document.querySelectorAll('#vantroItemsTable a')].some(a => a.href.includes('teapotcorner'))"),
              "false");
    // Leaving the offers closes the way back.
    ASSERT_TRUE(world.Load(*tab, world.Web("/demo/")));
    EXPECT_FALSE(tab->BandVisible());
}

TEST(EndToEnd, TheCouponBlockOpensTheDealsPageInANewTab)
{
    CWorld world;
    host::CTab* tab = world.Open(world.Product("kettleworld"));
    ASSERT_TRUE(tab);
    ASSERT_TRUE(tab->Click("#vantroCoupon a"));
    // Filled in by the polled condition below, so it is valid only after Eventually has returned
    // true. The world opened one tab itself, which makes tabs[1] the one the click brought.
    host::CTab* deals = nullptr;
    ASSERT_TRUE(Eventually([&] {
        auto tabs = world.Window().Tabs();
        if (tabs.size() < 2) return false;
        deals = tabs[1];
        return true;
    }));
    // The count starts at 0 because the new tab may have completed its page before the test got
    // hold of it. Counting from the present number of documents could then wait for one that never
    // comes.
    ASSERT_TRUE(deals->WaitForDocument(0, [](const std::string& url) { return url.find("/deals/") != std::string::npos; }, 60s));
    EXPECT_NE(deals->CompletedDocuments().back().find("storeid=1201"), std::string::npos);
    // The product page stays as it was in its own tab.
    EXPECT_EQ(tab->CompletedDocuments().back(), world.Product("kettleworld"));
}

TEST(EndToEnd, TwoTabsOfOneWindowShareTheirWayBack)
{
    CWorld world;
    host::CTab* first = world.Open(world.Product("kettleworld"));
    ASSERT_TRUE(first);
    // Opened while the first tab still shows its own product, so that two checks compete for the
    // state the tabs share.
    host::CTab* second = world.Open(world.Product("teapotcorner", "steel-teapot-classic"));
    ASSERT_TRUE(second);
    // Each tab carries one helper of its own; what they share is the way back, not the helper.
    EXPECT_EQ(first->HelperCount(), 1u);
    EXPECT_EQ(second->HelperCount(), 1u);
    EXPECT_EQ(PaneText(*second), "Prices found");
    EXPECT_GE(world.OverlayRows(*second), 1);
    // The second tab's check came last: the bar of either tab leads to its page.
    ASSERT_TRUE(world.ClickAndWait(*second, "#vantroItemsTable a[href*=\"kettleworld\"]", "/kettleworld/product/"));
    // The bar names the teapot, the product checked last. Had the first tab's check stayed in
    // force, it would name the blue kettle.
    EXPECT_EQ(platform::WideToUtf8(second->BandText()),
              "Go back to steel teapot classic at teapotcorner.test:" + std::to_string(world.port()));
}

TEST(EndToEnd, AMissingCatalogueIsDownloadedAtTheFirstNavigation)
{
    // With this option off, Open does not wait for a catalogue. Otherwise it would poll until its
    // time ran out and return null, since no page has been loaded yet.
    CWorld world(WorldOptions{.catalogueReady = false});
    host::CTab* tab = world.Open("");
    ASSERT_TRUE(tab);
    // Opening a tab is not enough to start the download; a navigation is needed.
    EXPECT_TRUE(world.Requests("/prices.txt").empty());
    ASSERT_TRUE(world.Load(*tab, world.Product("teapotcorner")));
    // No catalogue yet: the page stays quiet and the download starts.
    EXPECT_EQ(world.OverlayRows(*tab), -1);
    // Waits for rows in the database, not just for the request: between the two lies the import,
    // during which a page would still find nothing.
    ASSERT_TRUE(world.WaitForCatalogue());
    EXPECT_FALSE(world.Requests("/prices.txt").empty());
    // The page that stayed quiet is not expected to change afterwards. A new navigation makes the
    // helper look again, this time with the catalogue in place.
    ASSERT_TRUE(world.Load(*tab, world.Product("teapotcorner", "steel-teapot-classic")));
    EXPECT_GE(world.OverlayRows(*tab), 1);
    EXPECT_EQ(PaneText(*tab), "Prices found");
}

TEST(EndToEnd, ProtectedModeKeepsSettingsAndCatalogueInTheLowIntegrityPlaces)
{
    CWorld world(WorldOptions{.protectedMode = true});
    host::CTab* tab = world.Open(world.Product("kettleworld"));
    ASSERT_TRUE(tab);
    EXPECT_GE(world.OverlayRows(*tab), 2) << "the catalogue of the low-integrity folder serves the page";
    platform::CRegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, L"Software\\AppDataLow\\Software\\Vantro", KEY_READ), 0);
    std::uint32_t lastupdate = 0;
    EXPECT_EQ(platform::RegQueryDword(key.get(), L"lastupdate", &lastupdate), 0);
    EXPECT_NE(lastupdate, 0u);
    // CatalogueFile() follows the protected mode and points into the folder ending in "-low",
    // while Env().catalogueFile() names the place used without it. The two checks together show
    // that the file went to the one and not to the other.
    EXPECT_TRUE(std::filesystem::exists(world.CatalogueFile()));
    EXPECT_FALSE(std::filesystem::exists(world.Env().catalogueFile())) << "the normal folder is left alone";
}

TEST(EndToEnd, ClosedTabsDetachTheirHelpersSoTheNextFirstOneResetsTheCoupons)
{
    CWorld world;
    // The shop's coupons announce themselves once: on the first page of the shop.
    host::CTab* first = world.Open(world.Shop("kettleworld", "/"));
    ASSERT_TRUE(first);
    // 0 and not -1: the overlay is there, but it holds no offer rows.
    EXPECT_EQ(world.OverlayRows(*first), 0);  // the panel with the coupon block alone
    host::CTab* second = world.Open(world.Shop("kettleworld", "/category/kettles.html"));
    ASSERT_TRUE(second);
    // The same shop again while the first tab's helper is still attached: its coupons have been
    // announced, so no overlay appears.
    EXPECT_EQ(world.OverlayRows(*second), -1);
    // With every tab closed no helper is attached any more; the next one is the first again.
    world.Window().CloseTab(first);
    world.Window().CloseTab(second);
    host::CTab* third = world.Open(world.Shop("kettleworld", "/category/kettles.html"));
    ASSERT_TRUE(third);
    // This is the address that stayed without an overlay in the second tab. What changed in
    // between is that both tabs were closed, so the overlay here comes from the reset.
    EXPECT_EQ(world.OverlayRows(*third), 0);
}

TEST(EndToEnd, OnlyTheModulesOwnAddressesInWhatTheAddonWritesAreResolved)
{
    CWorld world;
    host::CTab* tab = world.Open(world.Product("kettleworld"));
    ASSERT_TRUE(tab);
    // Declared outside the lambda because it is filled on the tab's thread and checked after
    // Invoke has returned.
    CComBSTR readBack;
    // What a helper writes, through the document calls a helper makes, on the tab's thread.
    tab->Thread().Invoke([&] {
        CComPtr<IDispatch> dispatch;
        tab->Browser()->get_Document(&dispatch);
        CComQIPtr<IHTMLDocument2> document(dispatch);
        // A failed ASSERT in here leaves the lambda, not the test.
        ASSERT_TRUE(document);
        CComPtr<IHTMLElement> body;
        ASSERT_EQ(document->get_body(&body), S_OK);
        ASSERT_EQ(body->insertAdjacentHTML(CComBSTR(L"beforeEnd"),
                                           CComBSTR(L"<div id=\"probe\"><p id=\"said\">see res://Vantro.dll/205 and res://x/y</p>"
                                           L"<a id=\"offer\" href=\"http://www.kettleworld.test/?back=res://Vantro.dll/1\">x</a>"
                                           L"<img id=\"own\" src=\"res://Vantro.dll/205\">"
                                           L"<img id=\"other\" src=\"res://Other.dll/205\"></div>")),
                  S_OK);
        CComQIPtr<IHTMLDocument3> document3(document);
        CComPtr<IHTMLElement> probe;
        document3->getElementById(CComBSTR(L"probe"), &probe);
        ASSERT_TRUE(probe);
        probe->get_innerHTML(&readBack);
    });
    // decode() settles once the picture is usable or has failed, and a failure becomes -1. The
    // width is therefore never read too early, when it would still be 0.
    Json seen = tab->Page().Evaluate(
        "(async () => { const own = document.getElementById('own');"
        " const width = await own.decode().then(() => own.naturalWidth, () => -1);"
        " return [document.getElementById('said').textContent, document.getElementById('offer').getAttribute('href'),"
        "         width, document.getElementById('other').getAttribute('src')]; })()");
    // The text, the link and the other module's picture come back exactly as written; the module's
    // own picture has loaded and has a width.
    EXPECT_EQ(seen, Json::array({"see res://Vantro.dll/205 and res://x/y", "http://www.kettleworld.test/?back=res://Vantro.dll/1",
                                 242, "res://Other.dll/205"}));
    const std::wstring markup = platform::com::BstrText(readBack);
    // Read back through the document calls, the picture keeps the address the helper wrote. Code
    // that compares or rewrites its own markup therefore never meets the resolved form.
    EXPECT_NE(markup.find(L"<img id=\"own\" src=\"res://Vantro.dll/205\">"), std::wstring::npos) << platform::WideToUtf8(markup);
}
