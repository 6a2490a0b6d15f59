/*
 * Follows the helper object from creation to release: its empty start, the module lock it holds,
 * its COM identity alone and inside an outer object, and its attachment through SetSite. Attaching
 * to a browser subscribes to its events, joins a named section that counts attached helpers,
 * settles the partner id and stores the time; SetSite(nullptr) ends the subscription and leaves
 * the section. The tests watch this through the fake browser, the counter, the registry and the
 * catalogue. Since helpers share the count, one left attached changes what the next one finds.
 */
#include "tests/helper/HelperFixture.h"

#include "addon/catalogue/CatalogueDb.h"
#include "addon/core/Module.h"

#include <filesystem>

namespace vantro::test {
namespace {

using platform::browser::fake::CFakeBrowser;

TEST_F(HelperTest, StartsWithEveryMemberEmpty)
{
    auto helper = NewHelper();
    EXPECT_EQ(helper->m_hInstanceMap, nullptr);
    EXPECT_FALSE(helper->m_browserEventsAdvised);
    EXPECT_TRUE(helper->m_dataFolder.empty());
    EXPECT_EQ(helper->m_pageState, Idle);
    EXPECT_TRUE(helper->m_paneText.empty());
    EXPECT_EQ(helper->m_paneIcon, nullptr);
    EXPECT_EQ(helper->m_paneCursor, nullptr);
    EXPECT_EQ(helper->m_hWndPane, nullptr);
    EXPECT_TRUE(helper->m_shop.name.empty() && helper->m_shop.detail.empty() && helper->m_shop.service.empty());
    EXPECT_TRUE(helper->m_partnerId.empty());
    EXPECT_FALSE(helper->m_spWebBrowser);
    EXPECT_FALSE(helper->m_couponElement);
    EXPECT_TRUE(helper->m_offers.empty());
    EXPECT_TRUE(helper->m_coupons.empty());
    // A junk value to begin with, so that the null found afterwards proves that the failing
    // GetSite cleared the pointer.
    void* site = reinterpret_cast<void*>(1);
    EXPECT_EQ(helper->GetSite(IID_IUnknown, &site), E_FAIL);
    EXPECT_EQ(site, nullptr);
}

TEST_F(HelperTest, HoldsTheModuleWhileItLives)
{
    // Measured as a difference, since other objects in the test process may hold locks too.
    long before = CVantroModule::Instance().LockCount();
    auto helper = NewHelper();
    EXPECT_EQ(CVantroModule::Instance().LockCount(), before + 1);
    EXPECT_EQ(CVantroModule::Instance().CanUnloadNow(), S_FALSE);
    // This was the sole reference, so the helper is destroyed here and gives its lock back.
    helper.Release();
    EXPECT_EQ(CVantroModule::Instance().LockCount(), before);
}

TEST_F(HelperTest, AnswersItsInterfacesOnly)
{
    auto helper = NewHelper();
    IObjectWithSite* ows = helper;
    for (const IID* iid : {&IID_IUnknown, &IID_IDispatch, &IID_IObjectWithSite, &IID_IVantroHelper}) {
        CComPtr<IUnknown> p;
        EXPECT_EQ(ows->QueryInterface(*iid, reinterpret_cast<void**>(&p)), S_OK);
        // COM requires that every interface of an object leads to the same IUnknown.
        EXPECT_TRUE(platform::com::IsSameObject(p, ows));
    }
    for (const IID* iid : {&IID_IWebBrowser2, &IID_IConnectionPointContainer, &IID_IClassFactory}) {
        // QueryInterface has to null the result when it refuses, so the pointer starts as junk
        // here as well.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(ows->QueryInterface(*iid, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
}

// An object that aggregates a helper and passes its IObjectWithSite on.
struct IOuterThing : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
};
class COuterThing final : public IOuterThing, public platform::com::CObjectRoot {
public:
    explicit COuterThing(IUnknown* outer) : CObjectRoot(outer) {}
    // The helper goes while the outer object it delegates to is still whole.
    ~COuterThing() override { inner.Release(); }
    VANTRO_COM_DELEGATING_UNKNOWN
    CComPtr<IUnknown> inner;

protected:
    HRESULT FinalConstruct() override
    {
        // An aggregated object must be created through IID_IUnknown: this yields the helper's own
        // IUnknown, which the outer object needs to control it. The helper's other interfaces pass
        // their reference counting to the controlling unknown.
        return CVantroHelper::CreateInstance(ControllingUnknown(), IID_IUnknown, reinterpret_cast<void**>(&inner));
    }
    // Interfaces that the outer object lacks are looked for in the helper, which is how
    // IObjectWithSite appears on the outer object. The returned pointer carries no reference of
    // its own.
    void* GetInterface(REFIID riid) override
    {
        if (riid == IOuterThing::iid) return static_cast<IOuterThing*>(this);
        void* p = nullptr;
        if (inner && SUCCEEDED(inner->QueryInterface(riid, &p))) {
            static_cast<IUnknown*>(p)->Release();  // the root adds the reference again
            return p;
        }
        return nullptr;
    }
};

TEST_F(HelperTest, CanBeAggregated)
{
    void* p = nullptr;
    // Any non-null outer pointer will do, because asking for something other than IID_IUnknown
    // must be refused before the outer object is used.
    EXPECT_EQ(CVantroHelper::CreateInstance(reinterpret_cast<IUnknown*>(&p), IID_IObjectWithSite, &p), CLASS_E_NOAGGREGATION);
    auto outer = platform::com::MakeComObject<COuterThing, IOuterThing>();
    ASSERT_TRUE(outer);
    // The query goes to the outer object, which passes it on to the helper inside.
    CComQIPtr<IObjectWithSite> site(outer.Get());
    ASSERT_TRUE(site);
    // The helper's interface belongs to the outer object.
    CComQIPtr<IOuterThing> back(site.Get());
    EXPECT_EQ(back.Get(), outer.Get());
    auto browser = CFakeBrowser::Create();
    EXPECT_EQ(site->SetSite(browser->AsDispatch()), S_OK);
    EXPECT_EQ(browser->EventSubscribers(), 1u);
    EXPECT_EQ(site->SetSite(nullptr), S_OK);
    EXPECT_EQ(browser->EventSubscribers(), 0u);
}

TEST_F(HelperTest, AttachmentSubscribesCountsAndStoresTheSite)
{
    auto [browser, helper] = AttachNew();
    EXPECT_TRUE(helper->m_browserEventsAdvised);
    EXPECT_EQ(browser->EventSubscribers(), 1u);
    EXPECT_TRUE(platform::com::IsSameObject(helper->m_spWebBrowser, browser->AsDispatch()));
    ASSERT_NE(helper->m_hInstanceMap, nullptr);
    // Peek yields the number of attached helpers, or nullopt when the section does not exist, so a
    // missing section and a count are told apart.
    EXPECT_EQ(InstanceCounter::Peek(), 1u);
    EXPECT_EQ(helper->m_dataFolder, m_env.dataHome().wstring() + L"/Vantro/");
    EXPECT_EQ(helper->m_pageState, Idle);
    CComPtr<IWebBrowser2> site;
    EXPECT_EQ(helper->GetSite(IID_IWebBrowser2, reinterpret_cast<void**>(&site)), S_OK);
    EXPECT_TRUE(platform::com::IsSameObject(site, browser->AsDispatch()));

    // A second SetSite without detachment fails and changes nothing.
    auto other = CFakeBrowser::Create();
    // The refusal must come before the new browser is subscribed to or the counter raised, which
    // the three checks after it establish.
    EXPECT_EQ(helper->SetSite(other->AsDispatch()), E_FAIL);
    EXPECT_EQ(other->EventSubscribers(), 0u);
    EXPECT_TRUE(platform::com::IsSameObject(helper->m_spWebBrowser, browser->AsDispatch()));
    EXPECT_EQ(InstanceCounter::Peek(), 1u);

    EXPECT_EQ(helper->SetSite(nullptr), S_OK);
    EXPECT_EQ(browser->EventSubscribers(), 0u);
    EXPECT_FALSE(helper->m_browserEventsAdvised);
    EXPECT_FALSE(helper->m_spWebBrowser);
    EXPECT_EQ(helper->m_hInstanceMap, nullptr);
    EXPECT_EQ(InstanceCounter::Peek(), std::nullopt);  // the last holder removed the section
    EXPECT_EQ(helper->GetSite(IID_IUnknown, reinterpret_cast<void**>(&site)), E_FAIL);

    // Attached again after the detachment: from the start.
    EXPECT_EQ(helper->SetSite(other->AsDispatch()), S_OK);
    EXPECT_EQ(other->EventSubscribers(), 1u);
    EXPECT_EQ(InstanceCounter::Peek(), 1u);
    helper->SetSite(nullptr);
}

TEST_F(HelperTest, FirstHelperOfTheSessionResetsVisitedMarks)
{
    std::filesystem::create_directories(m_env.catalogueFile().parent_path());
    CCatalogueDb db(m_env.catalogueFile().wstring());
    ASSERT_TRUE(db.RecreateCouponTable());
    // Stored as visited already, as if left over from an earlier session.
    ASSERT_TRUE(db.InsertCoupons({CouponRecord{L"shop.test", L"2", L"1", L"77", true}}));
    // The lookup returns the mark as it was and then sets it. Each call therefore reports what
    // happened since the previous one: false after a reset, true otherwise.
    auto visited = [&] {
        CouponList coupons;
        db.FindCoupons(L"shop.test", coupons);  // marks them visited again
        return !coupons.empty() && coupons[0].visited;
    };
    // The first result is discarded; the call just makes sure that the mark is set before the
    // assertion reads it.
    visited();
    ASSERT_TRUE(visited());

    auto first = AttachNew();
    EXPECT_FALSE(visited());  // reset by the first helper
    auto second = AttachNew();
    EXPECT_TRUE(visited());  // a second one leaves the marks
    EXPECT_EQ(InstanceCounter::Peek(), 2u);
    // One of two holders leaves, so the count falls to 1 and the section stays.
    first.helper->SetSite(nullptr);
    EXPECT_EQ(InstanceCounter::Peek(), 1u);
    second.helper->SetSite(nullptr);
    // The count has reached zero and the section is gone, so this attachment finds none and resets
    // the marks again.
    auto third = AttachNew();
    EXPECT_FALSE(visited());  // after all detached, the next one is the first again
    third.helper->SetSite(nullptr);
}

TEST_F(HelperTest, WithoutASectionEveryHelperActsAsTheFirst)
{
    // Linux limits such a name to 255 characters, so the section for 300 cannot be created and the
    // helper gets no map handle.
    m_env.env().Set("VANTRO_INSTANCE_COUNTER", std::string(300, 'x'));  // no such name can exist
    std::filesystem::create_directories(m_env.catalogueFile().parent_path());
    CCatalogueDb db(m_env.catalogueFile().wstring());
    ASSERT_TRUE(db.RecreateCouponTable());
    ASSERT_TRUE(db.InsertCoupons({CouponRecord{L"shop.test", L"2", L"1", L"77", false}}));
    auto visited = [&] {
        CouponList coupons;
        db.FindCoupons(L"shop.test", coupons);
        return !coupons.empty() && coupons[0].visited;
    };
    // The coupon was inserted unvisited, so this call sets the mark that the first attachment has
    // to clear.
    visited();
    auto first = AttachNew();
    EXPECT_EQ(first.helper->m_hInstanceMap, nullptr);
    EXPECT_FALSE(visited());
    auto second = AttachNew();
    EXPECT_FALSE(visited());  // also the second: it cannot know about the first
    // Detaching succeeds although there is no section to leave.
    EXPECT_EQ(first.helper->SetSite(nullptr), S_OK);
    EXPECT_EQ(second.helper->SetSite(nullptr), S_OK);
}

TEST_F(HelperTest, VersionCheckRunsOnlyMoreThanAWeekAfterTheLastAttachment)
{
    struct Case {
        const char* what;
        std::optional<platform::Time32> lastUpdate;
        int checks;
    };
    // A week is 7 * 24 * 3600 = 604800 seconds. Exactly that age gives no check, one second more
    // gives one. A stored time an hour ahead of the clock is treated as overdue.
    const Case cases[] = {
        {"never attached", std::nullopt, 1},
        {"exactly a week", kNow - 604800u, 0},
        {"a week and a second", kNow - 604801u, 1},
        {"a minute ago", kNow - 60u, 0},
        {"clock set back", kNow + 3600u, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The order of the cases matters: the first needs a value that was never written, and each
        // attachment stores one, which the later cases overwrite.
        if (c.lastUpdate) SetLastUpdate(*c.lastUpdate);
        g_versionChecks = 0;
        auto a = AttachNew();
        EXPECT_EQ(g_versionChecks.load(), c.checks);
        // The time is stored on every attachment, whether or not a check was started.
        EXPECT_EQ(GetLastUpdate(), kNow);
        a.helper->SetSite(nullptr);
    }
}

TEST_F(HelperTest, SecondAttachmentWithinAWeekMovesLastUpdate)
{
    auto a = AttachNew();
    a.helper->SetSite(nullptr);
    EXPECT_EQ(g_versionChecks.load(), 1);
    // After 1000 seconds no second check is due, yet the stored time moves. The week therefore
    // counts from the last attachment, not from the last check.
    platform::SetNowForTesting(kNow + 1000);
    auto b = AttachNew();
    EXPECT_EQ(g_versionChecks.load(), 1);
    EXPECT_EQ(GetLastUpdate(), kNow + 1000);
    b.helper->SetSite(nullptr);
}

TEST_F(HelperTest, PartnerIdFromTheSettingOrTheTrackingCookie)
{
    {
        SCOPED_TRACE("setting present: no cookie read, setting kept");
        SetPartnerId(L"from-setting");
        auto browser = CFakeBrowser::Create();
        // Differs from the setting, so that a cookie taken by mistake would show in both checks
        // below.
        browser->SetCookie(L"site.test", L"/tracking/", L"VantroId", L"from-cookie");
        auto helper = NewHelper();
        helper->SetSite(browser->AsDispatch());
        EXPECT_EQ(helper->m_partnerId, L"from-setting");
        EXPECT_EQ(RegistryString(L"partnerId"), L"from-setting");
        helper->SetSite(nullptr);
    }
    {
        SCOPED_TRACE("no setting: the cookie's value after its name and '='");
        // An empty setting counts as none, so the cookie is consulted.
        SetPartnerId(L"");
        auto browser = CFakeBrowser::Create();
        // Same path and name on a foreign host: the lookup must be tied to the product's own site.
        browser->SetCookie(L"other.test", L"/tracking/", L"VantroId", L"wrong-site");
        // The value itself contains '=' and ';', so it must be taken whole after the first '=' and
        // not cut at either sign.
        browser->SetCookie(L"site.test", L"/tracking/", L"VantroId", L"p=42;x");
        auto helper = NewHelper();
        helper->SetSite(browser->AsDispatch());
        EXPECT_EQ(helper->m_partnerId, L"p=42;x");
        EXPECT_EQ(RegistryString(L"partnerId"), L"p=42;x");
        helper->SetSite(nullptr);
    }
    {
        SCOPED_TRACE("no setting, no cookie: an empty setting is written");
        platform::HKEY key = nullptr;
        ASSERT_EQ(platform::RegOpenKeyEx(HKEY_CURRENT_USER, L"Software\\Vantro", KEY_ALL_ACCESS, &key), 0);
        // Deleted and not just emptied, so that the empty string found after the attachment must
        // have been written by it. The key itself exists from the earlier writes.
        platform::RegDeleteValue(key, L"partnerId");
        platform::RegCloseKey(key);
        ASSERT_EQ(RegistryString(L"partnerId"), std::nullopt);
        auto a = AttachNew();
        EXPECT_TRUE(a.helper->m_partnerId.empty());
        EXPECT_EQ(RegistryString(L"partnerId"), L"");
        a.helper->SetSite(nullptr);
    }
}

// A site that is no browser.
struct IPlainSite : IUnknown {
    static constexpr IID iid = platform::com::MakeGuid("1A2B3C4D-0000-4000-8000-00000000ABCD");
};
class CPlainSite final : public IPlainSite, public platform::com::CObjectRoot {
public:
    explicit CPlainSite(IUnknown* outer) : CObjectRoot(outer) {}
    VANTRO_COM_DELEGATING_UNKNOWN

protected:
    // Offers nothing but its own interface here, so a helper that asks this site for a browser
    // gets none.
    void* GetInterface(REFIID riid) override { return riid == IPlainSite::iid ? static_cast<IPlainSite*>(this) : nullptr; }
};

TEST_F(HelperTest, SiteWithoutBrowserIsStoredAndNothingElseHappens)
{
    auto site = platform::com::MakeComObject<CPlainSite, IPlainSite>();
    auto helper = NewHelper();
    // A site without a browser is no error: it is kept for GetSite, while the subscription, the
    // counter, the pane and the version check are all left out.
    EXPECT_EQ(helper->SetSite(site), S_OK);
    CComPtr<IPlainSite> stored;
    EXPECT_EQ(helper->GetSite(IPlainSite::iid, reinterpret_cast<void**>(&stored)), S_OK);
    EXPECT_EQ(stored.Get(), site.Get());
    EXPECT_FALSE(helper->m_spWebBrowser);
    EXPECT_FALSE(helper->m_browserEventsAdvised);
    EXPECT_EQ(helper->m_hInstanceMap, nullptr);
    EXPECT_EQ(InstanceCounter::Peek(), std::nullopt);
    EXPECT_EQ(helper->m_hWndPane, nullptr);
    // With a browser, the missing time of a last attachment would have started a check.
    EXPECT_EQ(g_versionChecks.load(), 0);
    // An absent value reads as 0 through GetLastUpdate, so the registry is asked as well to show
    // that nothing was written.
    EXPECT_EQ(RegistryString(L"lastupdate"), std::nullopt);
    EXPECT_EQ(GetLastUpdate(), 0u);
    EXPECT_EQ(helper->SetSite(nullptr), S_OK);
}

TEST_F(HelperTest, BrowserWhoseEventsCannotBeSubscribedStillAttaches)
{
    auto browser = CFakeBrowser::Create();
    browser->SetEventsUnavailable(true);
    auto helper = NewHelper();
    EXPECT_EQ(helper->SetSite(browser->AsDispatch()), S_OK);
    // Only the subscription is missing; the browser is stored, the helper counted and the time
    // written as usual.
    EXPECT_FALSE(helper->m_browserEventsAdvised);
    EXPECT_TRUE(helper->m_spWebBrowser);
    EXPECT_EQ(InstanceCounter::Peek(), 1u);
    EXPECT_EQ(GetLastUpdate(), kNow);
    // The detachment has no subscription to end but must still leave the section.
    EXPECT_EQ(helper->SetSite(nullptr), S_OK);
    EXPECT_EQ(InstanceCounter::Peek(), std::nullopt);
}

TEST_F(HelperTest, ReleasedHelperLeftSubscribedReceivesNothing)
{
    auto browser = CFakeBrowser::Create();
    {
        // This scope ends without SetSite(nullptr), so the helper is destroyed while its
        // subscription is still in place.
        auto helper = NewHelper();
        helper->SetSite(browser->AsDispatch());
        // A state in which a navigation would look through the offers, if the event still reached
        // the helper.
        helper->m_pageState = OffersFound;
    }
    // The browser still holds the helper's sink (and with it nothing of the helper).
    EXPECT_EQ(browser->EventSubscribers(), 1u);
    // The load has to succeed: the sink that stays behind must neither touch the destroyed helper
    // nor stop the navigation.
    EXPECT_TRUE(browser->Load(L"http://shop.test/"));
}

}  // namespace
}  // namespace vantro::test
