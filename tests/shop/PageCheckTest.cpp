// The page check on a scripted helper and browser: the service's offers without the shop's own,
// the page state, the back link per frame window, and the log lines.
#include "addon/core/DiagnosticLog.h"
#include "addon/core/ShopRecognition.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantro {
namespace {

// Runs the page check with a scripted browser and a scripted helper side, so that neither network
// nor catalogue is involved. RunPageCheck asks ScriptedSite for the product name and the offers,
// drops those of the shop itself, reports the state and stores or clears the back link of the
// window FakeBrowser names. The site records its calls and the fixture collects the log lines for
// comparison. BackLinkMap is shared by all tests in the process, so each test uses window numbers
// of its own.
HWND Window(std::uintptr_t n)
{
    return reinterpret_cast<HWND>(n);
}

// A browser tab: its frame window and its address; either call can be made to fail.
class FakeBrowser : public IWebBrowser2 {
public:
    FakeBrowser(HWND window, std::wstring url) : m_window(window), m_url(std::move(url)) {}

    // Set by a test after construction; each makes one browser call return E_FAIL and still fill
    // in a misleading value.
    bool failWindow = false;
    bool failLocation = false;

    HRESULT QueryInterface(REFIID, void** ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The objects live on the test's stack, so references are not counted and Release never
    // deletes.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    HRESULT Navigate2(VARIANT*, VARIANT*, VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT get_HWND(SHANDLE_PTR* window) override
    {
        // The output is written even on failure. A check that looked at the value and not at the
        // result would file the back link under 0xdead.
        if (failWindow) {
            *window = reinterpret_cast<SHANDLE_PTR>(Window(0xdead));
            return E_FAIL;
        }
        *window = reinterpret_cast<SHANDLE_PTR>(m_window);
        return S_OK;
    }
    HRESULT get_LocationURL(BSTR* url) override
    {
        if (failLocation) {
            platform::com::ReturnBstr(L"http://garbage.example/", url);  // the caller frees it, and ignores it
            return E_FAIL;
        }
        return platform::com::ReturnBstr(m_url, url);
    }
    // There is no document to read: the product name comes from ScriptedSite instead.
    HRESULT get_Document(IDispatch** document) override
    {
        *document = nullptr;
        return S_FALSE;
    }
    HRESULT ShowBrowserBar(VARIANT*, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    HRESULT Quit() override { return E_NOTIMPL; }

private:
    HWND m_window;
    std::wstring m_url;
};

// The address is the only field the tests here set, as the shop's own offers are told apart by it.
COffer OfferAt(const std::wstring& url)
{
    COffer offer;
    offer.url = url;
    return offer;
}

// The helper side: a fixed product name and a service that answers with fixed offers.
class ScriptedSite : public IPageCheckSite {
public:
    std::wstring productName = L"camera x100";
    // Offers the scripted service returns on every call; empty means that it found nothing.
    std::vector<COffer> answer;
    // One line per call in the order they came, so a test can check both the arguments and that
    // the name is read before the offers are fetched.
    std::vector<std::wstring> calls;
    // One element per report, so comparing with a list of one also proves that the state was set
    // exactly once.
    std::vector<bool> states;

    std::wstring ReadProductName(const ShopRecord& shop) override
    {
        calls.push_back(L"name " + shop.domposition);
        return productName;
    }
    void RetrieveOffers(const std::wstring& service, const std::wstring& name, const std::wstring& country,
                        const std::wstring& partnerId, OfferList& offers) override
    {
        calls.push_back(L"offers " + service + L"|" + name + L"|" + country + L"|" + partnerId);
        // Appends without clearing, so whatever the caller's list already held stays in front of
        // the answer.
        for (const COffer& offer : answer)
            offers.push_back(offer);
    }
    void SetOffersState(bool offersFound) override { states.push_back(offersFound); }
};

// A German pangora shop; tests vary the name alone, which decides the offers to be dropped.
ShopRecord Shop(const wchar_t* name = L"shop.example")
{
    return ShopRecord{name, L"/p/", L"//h1", L"", L"de", L"pangora"};
}

class PageCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        DiagnosticLog::Instance().SetLevel(DiagnosticLog::kLevelEntries);
        DiagnosticLog::Instance().SetPath((m_dir / "vantro.log").wstring());
        // The callback holds a pointer to this fixture and fills m_log, so it must not outlive the
        // test.
        DiagnosticLog::Instance().SetDebugOutput([this](const std::wstring& line) { m_log.push_back(line); });
    }
    void TearDown() override
    {
        // The log instance lives on after the fixture, so its callback has to be removed before
        // m_log is destroyed.
        DiagnosticLog::Instance().SetDebugOutput({});
        DiagnosticLog::Instance().SetLevel(DiagnosticLog::kLevelOff);
        DiagnosticLog::Instance().SetPath(L"");
    }

    // Looks for a part of a line, as the log puts other fields around the message.
    bool Logged(const std::wstring& text) const
    {
        for (const auto& line : m_log)
            if (line.find(text) != std::wstring::npos)
                return true;
        return false;
    }

    test::TempDir m_dir{"vantro-pagecheck"};
    std::vector<std::wstring> m_log;
};

TEST_F(PageCheck, KeepsOtherStoresOffersAndRecordsTheBackLink)
{
    ScriptedSite site;
    site.answer = {OfferAt(L"http://shop.example/p/1"), OfferAt(L"http://www.shop.example/x"),
                   OfferAt(L"http://other.example/p/2"), OfferAt(L"http://myshop.example/p/3"),
                   OfferAt(L"http://third.example/p/4")};
    FakeBrowser tab(Window(101), L"http://shop.example/p/1?ref=x");
    OfferList offers;
    RunPageCheck(site, &tab, Shop(), L"partner7", offers);

    ASSERT_EQ(offers.size(), 2u);
    EXPECT_EQ(offers[0].url, L"http://other.example/p/2");
    EXPECT_EQ(offers[1].url, L"http://third.example/p/4");
    EXPECT_EQ(site.states, std::vector<bool>{true});
    EXPECT_EQ(site.calls, (std::vector<std::wstring>{L"name //h1", L"offers pangora|camera x100|de|partner7"}));
    // The back link keeps the tab's full address including the query, with the product name as the
    // site returned it.
    EXPECT_EQ(BackLinkMap::Instance().Get(Window(101)),
              (BackLinkRecord{L"camera x100", L"shop.example", L"http://shop.example/p/1?ref=x"}));

    std::vector<std::wstring> expected = {
        L"CheckPage>> started",
        L"CheckPage>> retrieved product name: [camera x100] service: [pangora]",
        L"CheckPage>> retrieved offers amount: 2",
        L"CheckPage>> setting backlink offer",
        L"CheckPage>> finished",
    };
    // Walks through the log once and moves on to the next expected text only after finding the
    // current one. Other lines may stand between them, but a wrong order leaves the count below
    // five.
    std::size_t at = 0;
    for (const auto& line : m_log)
        if (at < expected.size() && line.find(expected[at]) != std::wstring::npos)
            ++at;
    EXPECT_EQ(at, expected.size()) << "log lines missing or out of order";
}

TEST_F(PageCheck, NoOffersLeftClearsTheWindowsBackLink)
{
    // An older record for the window shows that a check without offers clears it and does not
    // merely skip writing.
    BackLinkMap::Instance().Set(Window(202), BackLinkRecord{L"old", L"old.example", L"http://old.example/"});
    ScriptedSite site;
    // Both offers belong to the shop itself, one under https, so nothing is left although the
    // service did answer.
    site.answer = {OfferAt(L"http://shop.example/a"), OfferAt(L"https://shop.example/b")};
    FakeBrowser tab(Window(202), L"http://shop.example/p/2");
    OfferList offers;
    RunPageCheck(site, &tab, Shop(), L"", offers);
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(site.states, std::vector<bool>{false});
    // The entry remains with no record in it, which is different from a window that was never
    // checked.
    EXPECT_TRUE(BackLinkMap::Instance().HasEntry(Window(202)));
    EXPECT_EQ(BackLinkMap::Instance().Get(Window(202)), std::nullopt);
    EXPECT_TRUE(Logged(L"CheckPage>> retrieved offers amount: 0"));
    EXPECT_FALSE(Logged(L"CheckPage>> setting backlink offer"));
    EXPECT_TRUE(Logged(L"CheckPage>> finished"));

    // A service that finds nothing at all ends the same way.
    ScriptedSite empty;
    // The record is put back, as the first check has already cleared it; otherwise this part would
    // pass without doing anything.
    BackLinkMap::Instance().Set(Window(202), BackLinkRecord{L"old", L"old.example", L""});
    RunPageCheck(empty, &tab, Shop(), L"", offers);
    EXPECT_EQ(empty.states, std::vector<bool>{false});
    EXPECT_EQ(BackLinkMap::Instance().Get(Window(202)), std::nullopt);
}

TEST_F(PageCheck, ShopWithoutNameRemovesEveryOffer)
{
    ScriptedSite site;
    // With an empty shop name no offer can be told apart as another store's: even the one without
    // an address is removed.
    site.answer = {OfferAt(L"http://other.example/p/2"), OfferAt(L"")};
    FakeBrowser tab(Window(303), L"http://shop.example/p/3");
    OfferList offers;
    RunPageCheck(site, &tab, Shop(L""), L"", offers);
    EXPECT_TRUE(offers.empty());
    EXPECT_EQ(site.states, std::vector<bool>{false});
}

TEST_F(PageCheck, TabsOfOneWindowShareItsEntry)
{
    ScriptedSite first;
    first.productName = L"lens";
    first.answer = {OfferAt(L"http://other.example/lens")};
    ScriptedSite second;
    second.productName = L"tripod";
    second.answer = {OfferAt(L"http://other.example/tripod")};
    FakeBrowser tabA(Window(404), L"http://shop.example/p/lens");
    FakeBrowser tabB(Window(404), L"http://shop.example/p/tripod");
    FakeBrowser otherWindow(Window(405), L"http://shop.example/p/lens");
    OfferList offersA, offersB, offersC;

    // The second tab of window 404 is checked last, so its product is the one that remains; the
    // check of window 405 in between must not disturb it.
    RunPageCheck(first, &tabA, Shop(), L"", offersA);
    RunPageCheck(first, &otherWindow, Shop(), L"", offersC);
    RunPageCheck(second, &tabB, Shop(), L"", offersB);
    EXPECT_EQ(BackLinkMap::Instance().Get(Window(404))->productName, L"tripod");
    EXPECT_EQ(BackLinkMap::Instance().Get(Window(404))->url, L"http://shop.example/p/tripod");
    EXPECT_EQ(BackLinkMap::Instance().Get(Window(405))->productName, L"lens");

    // The next check in the first tab that finds nothing empties the window's entry.
    ScriptedSite none;
    // Empties the record written by the second tab, even though the check runs in the first: the
    // entry belongs to the window and not to the tab.
    OfferList offersD;
    RunPageCheck(none, &tabA, Shop(), L"", offersD);
    EXPECT_EQ(BackLinkMap::Instance().Get(Window(404)), std::nullopt);
    EXPECT_EQ(BackLinkMap::Instance().Get(Window(405))->productName, L"lens");
}

TEST_F(PageCheck, FailingBrowserCallsGiveHandleZeroAndEmptyAddress)
{
    ScriptedSite site;
    // Three things go wrong at once: no product name, no window handle and no address. The check
    // still runs to its end.
    site.productName = L"";
    site.answer = {OfferAt(L"http://other.example/p")};
    FakeBrowser tab(Window(505), L"http://shop.example/p/5");
    tab.failWindow = true;
    tab.failLocation = true;
    OfferList offers;
    RunPageCheck(site, &tab, Shop(), L"", offers);
    EXPECT_EQ(site.calls.back(), L"offers pangora||de|"); // an empty name is still looked up
    // Neither the tab's real handle nor the one written by the failing call may be used as a key.
    EXPECT_FALSE(BackLinkMap::Instance().HasEntry(Window(505)));
    EXPECT_FALSE(BackLinkMap::Instance().HasEntry(Window(0xdead)));
    // The failed calls count as a null handle and an empty address. An offer remained, so a record
    // is stored under that null handle.
    EXPECT_EQ(BackLinkMap::Instance().Get(nullptr), (BackLinkRecord{L"", L"shop.example", L""}));
    EXPECT_TRUE(Logged(L"CheckPage>> retrieved product name: [] service: [pangora]"));
}

TEST_F(PageCheck, OffersAlreadyInTheListAreFilteredToo)
{
    // The service appends; what the list held before the check is filtered with the rest.
    ScriptedSite site;
    site.answer = {OfferAt(L"http://other.example/new")};
    FakeBrowser tab(Window(606), L"http://shop.example/p/6");
    // One earlier entry belongs to the shop and one does not. Two of the three in the list after
    // the service's answer are expected to remain.
    OfferList offers = {OfferAt(L"http://shop.example/kept-before"), OfferAt(L"http://other.example/before")};
    RunPageCheck(site, &tab, Shop(), L"", offers);
    ASSERT_EQ(offers.size(), 2u);
    // The older entry comes first, because the service appends and the filter keeps the order.
    EXPECT_EQ(offers[0].url, L"http://other.example/before");
    EXPECT_EQ(offers[1].url, L"http://other.example/new");
}

} // namespace
} // namespace vantro
