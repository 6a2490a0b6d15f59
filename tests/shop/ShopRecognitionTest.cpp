// Shop recognition on a real catalogue file: host extraction, the two lookups, the two pattern
// passes in catalogue order, the coupons, the own-offer filter and the back-link map.
#include "addon/core/ShopRecognition.h"

#include "addon/catalogue/CatalogueDb.h"
#include "addon/catalogue/CatalogueImport.h"
#include "addon/core/Settings.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantro {
namespace {

// Cuts each character to a char, which is enough for the ASCII texts in these tables; the result
// only labels failure traces.
std::string Narrow(const std::wstring& w)
{
    return std::string(w.begin(), w.end());
}

TEST(ExtractHost, TakesTheTextBetweenSchemeAndPath)
{
    struct Case {
        const wchar_t* url;
        std::optional<std::wstring> host;
    };
    const std::vector<Case> table = {
        {L"http://www.shop.example/p/1", L"www.shop.example"},
        {L"https://shop.example:8080/x", L"shop.example:8080"},
        {L"http://user:pw@shop.example/x", L"user:pw@shop.example"},
        {L"http://shop.example?q=1&r=/x", L"shop.example?q=1&r="},
        {L"http://shop.example?q=1", L"shop.example?q=1"},
        {L"http://shop.example", L"shop.example"},
        {L"HTTP://WWW.Shop.Example/", L"WWW.Shop.Example"},
        {L"http:///path", L""},
        {L"http://", L""},
        {L"x://a://b/c", L"a:"},
        {L"res://ieframe.dll/navcancl.htm", L"ieframe.dll"},
        {L"about:blank", std::nullopt},
        {L"shop.example/x", std::nullopt},
        {L"", std::nullopt},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(Narrow(c.url));
        EXPECT_EQ(ExtractHost(c.url), c.host);
    }
    // Everything up to and including the first dot goes. A port does not count as a label, so
    // localhost:8080 has no dot and yields no second name.
    EXPECT_EQ(DropFirstLabel(L"www.shop.example"), std::wstring(L"shop.example"));
    EXPECT_EQ(DropFirstLabel(L"shop.example:8080"), std::wstring(L"example:8080"));
    EXPECT_EQ(DropFirstLabel(L".example"), std::wstring(L"example"));
    EXPECT_EQ(DropFirstLabel(L"localhost:8080"), std::nullopt);
}

// The tag is stored as the row's backlink, which is how a test tells which of several rows with
// the same name was matched.
ShopRecord Row(const wchar_t* name, const wchar_t* detail, const wchar_t* tag,
               const wchar_t* country = L"de", const wchar_t* service = L"pangora")
{
    return ShopRecord{name, detail, L"//h1", tag, country, service};
}

// Each test gets its own database file with these rows, so visited marks left by one test do not
// reach another.
class Catalogue : public ::testing::Test {
protected:
    void SetUp() override
    {
        CCatalogueDb db(m_path);
        ASSERT_TRUE(db.RecreateShopTable());
        // Insertion order is part of the data: rows with the same name are tried in this order,
        // and the expectations for twice, order, bad and lang depend on it.
        ASSERT_TRUE(db.InsertShops({
            Row(L"shop.example", L"/product/\\d+", L"shop"),
            Row(L"whole.example", L"^http://www\\.whole\\.example/p/", L"whole"),
            Row(L"ported.example", L".", L"no-port"),
            Row(L"ported.example:8080", L"/p/", L"with-port"),
            Row(L"www.ported.example:9090", L"/p/", L"full-port"),
            Row(L"twice.example", L"/p/", L"first"),
            Row(L"twice.example", L"/p/\\d", L"second"),
            Row(L"atl.example", L"atl\\.example/{\\z}/detail", L"atl-group"),
            Row(L"only-atl.example", L"/p/{\\d+}/{\\d+}/\\1", L"only-atl"),
            Row(L"order.example", L"/p/{\\z}$", L"atl-first"),
            Row(L"order.example", L"/p/\\d+$", L"perl-later"),
            Row(L"bad.example", L"(/p/", L"bad"),
            Row(L"bad.example", L"/p/", L"good"),
            Row(L"lang.example", L"/p/", L"german", L"de"),
            Row(L"lang.example", L"/p/", L"english", L"en"),
            Row(L"a.b.deep.example", L"/", L"deep"),
            Row(L"hostile.example", L"(a|a)*b", L"hostile"),
        }));
        ASSERT_TRUE(db.RecreateCouponTable());
        ASSERT_TRUE(db.InsertCoupons({
            CouponRecord{L"shop.example", L"3", L"1", L"17", false},
            CouponRecord{L"shop.example", L"1", L"0", L"18", false},
            CouponRecord{L"www.direct.example", L"2", L"2", L"20", false},
            CouponRecord{L"direct.example", L"9", L"9", L"21", false},
            CouponRecord{L"nodot", L"1", L"1", L"30", false},
        }));
    }

    // Must stay above m_path, which is initialised from it: members are built in the order of
    // their declaration.
    test::TempDir m_dir{"vantro-shop"};
    std::wstring m_path = (m_dir / "vantro.db").wstring();
};

// ClassifyUrl looks up the full host first and, if no row has that name, the host without its
// first label. The rows found are then tried against the whole URL. A row without a matching
// pattern still makes the page a shop page, and lookupHost reports the name that was looked up
// last.
TEST_F(Catalogue, ClassifiesUrls)
{
    struct Case {
        const wchar_t* url;
        const wchar_t* language;
        bool shop;                 // at least ShopSite
        const wchar_t* matchedTag; // the row of a product page, nullptr for none
        MatchPass pass;
        const wchar_t* lookupHost;
    };
    const std::vector<Case> table = {
        {L"http://shop.example/product/12", L"de", true, L"shop", MatchPass::Perl, L"shop.example"},
        {L"http://shop.example/help", L"de", true, nullptr, MatchPass::None, L"shop.example"},
        // The www label falls away for the second lookup; the pattern still sees the whole URL.
        {L"http://www.shop.example/product/12", L"de", true, L"shop", MatchPass::Perl, L"shop.example"},
        {L"http://www.whole.example/p/1", L"de", true, L"whole", MatchPass::Perl, L"whole.example"},
        {L"http://whole.example/p/1", L"de", true, nullptr, MatchPass::None, L"whole.example"},
        // Only one label is ever dropped.
        {L"http://x.a.b.deep.example/", L"de", true, L"deep", MatchPass::Perl, L"a.b.deep.example"},
        {L"http://x.y.a.b.deep.example/", L"de", false, nullptr, MatchPass::None, L"y.a.b.deep.example"},
        {L"http://x.www.shop.example/product/1", L"de", false, nullptr, MatchPass::None, L"www.shop.example"},
        // Ports stay part of the host in both lookups.
        {L"http://www.ported.example:8080/p/1", L"de", true, L"with-port", MatchPass::Perl, L"ported.example:8080"},
        {L"http://www.ported.example:9090/p/1", L"de", true, L"full-port", MatchPass::Perl, L"www.ported.example:9090"},
        {L"http://www.ported.example:7070/p/1", L"de", false, nullptr, MatchPass::None, L"ported.example:7070"},
        // Row order decides between two matching rows.
        {L"http://twice.example/p/1", L"de", true, L"first", MatchPass::Perl, L"twice.example"},
        // Patterns that only the second syntax reads as meant.
        {L"http://atl.example/123/detail", L"de", true, L"atl-group", MatchPass::Atl, L"atl.example"},
        {L"http://atl.example/abc/detail", L"de", true, nullptr, MatchPass::None, L"atl.example"},
        {L"http://only-atl.example/p/12/34/34", L"de", true, L"only-atl", MatchPass::Atl, L"only-atl.example"},
        {L"http://only-atl.example/p/12/34/35", L"de", true, nullptr, MatchPass::None, L"only-atl.example"},
        // Pass 1 runs over every row before pass 2 starts.
        {L"http://order.example/p/12", L"de", true, L"perl-later", MatchPass::Perl, L"order.example"},
        // A pattern that does not compile fails and the next row is tried.
        {L"http://bad.example/p/1", L"de", true, L"good", MatchPass::Perl, L"bad.example"},
        // The language picks rows; an unknown language falls back to all rows in order.
        {L"http://lang.example/p/1", L"en", true, L"english", MatchPass::Perl, L"lang.example"},
        {L"http://lang.example/p/1", L"de", true, L"german", MatchPass::Perl, L"lang.example"},
        {L"http://lang.example/p/1", L"fr", true, L"german", MatchPass::Perl, L"lang.example"},
        // Hostile patterns give up: the page is only a shop page.
        {L"http://hostile.example/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", L"de", true, nullptr, MatchPass::None, L"hostile.example"},
        {L"http://unknown.example/product/1", L"de", false, nullptr, MatchPass::None, L"example"},
        {L"http://nodots/product/1", L"de", false, nullptr, MatchPass::None, L"nodots"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(Narrow(c.url) + " " + Narrow(c.language));
        ShopClassification result = ClassifyUrl(m_path, c.url, c.language);
        EXPECT_FALSE(result.catalogueMissing);
        EXPECT_EQ(result.IsShop(), c.shop);
        EXPECT_EQ(result.pass, c.pass);
        // ASSERT leaves the test at this point, so Match() is not read from a result without a
        // matched row.
        if (c.matchedTag) {
            ASSERT_TRUE(result.IsProductPage());
            EXPECT_EQ(result.Match().backlink, c.matchedTag);
        } else {
            EXPECT_FALSE(result.IsProductPage());
        }
        EXPECT_EQ(result.lookupHost, c.lookupHost);
    }
    // host keeps the full name from the URL even after the second lookup; only lookupHost moves on
    // to the shortened one.
    ShopClassification unknown = ClassifyUrl(m_path, L"http://unknown.example/product/1", L"de");
    EXPECT_EQ(unknown.host, std::wstring(L"unknown.example"));
    EXPECT_EQ(unknown.lookupHost, L"example");
}

TEST_F(Catalogue, UrlsWithoutHostAreNoShop)
{
    for (const wchar_t* url : {L"about:blank", L"shop.example/product/1", L""}) {
        ShopClassification result = ClassifyUrl(m_path, url, L"de");
        EXPECT_FALSE(result.host.has_value());
        EXPECT_FALSE(result.IsShop());
        EXPECT_FALSE(result.catalogueMissing);
    }
}

TEST_F(Catalogue, MatchCarriesEveryFieldOfTheRow)
{
    ShopClassification result = ClassifyUrl(m_path, L"http://shop.example/product/1", L"de");
    ASSERT_TRUE(result.IsProductPage());
    EXPECT_EQ(result.Match().name, L"shop.example");
    EXPECT_EQ(result.Match().detail, L"/product/\\d+");
    EXPECT_EQ(result.Match().domposition, L"//h1");
    EXPECT_EQ(result.Match().country, L"de");
    EXPECT_EQ(result.Match().service, L"pangora");
}

TEST_F(Catalogue, CouponsWithLabelFallbackAndVisitedMarks)
{
    CouponList coupons;
    FindCouponsForUrl(m_path, L"http://www.shop.example/product/1", coupons);
    ASSERT_EQ(coupons.size(), 2u);
    EXPECT_EQ(coupons[0].link_id, L"17");
    EXPECT_FALSE(coupons[0].visited);
    FindCouponsForUrl(m_path, L"http://shop.example/", coupons);
    ASSERT_EQ(coupons.size(), 2u);
    EXPECT_TRUE(coupons[0].visited);

    // The full host wins when it has coupons of its own.
    FindCouponsForUrl(m_path, L"http://www.direct.example/", coupons);
    ASSERT_EQ(coupons.size(), 1u);
    EXPECT_EQ(coupons[0].link_id, L"20");

    // The list is emptied even when nothing is looked up.
    for (const wchar_t* url : {L"about:blank", L"http://nodot.other/", L"http://x.y.shop.example/"}) {
        SCOPED_TRACE(Narrow(url));
        // A leftover entry goes in first, so an empty list proves that the call cleared it. The
        // three URLs find nothing for different reasons: no host, a fallback name without coupons
        // (other), and a host where dropping one label is not enough (y.shop.example).
        coupons.assign(1, CouponRecord{L"stale", L"1", L"1", L"1", false});
        FindCouponsForUrl(m_path, url, coupons);
        EXPECT_TRUE(coupons.empty());
    }
    FindCouponsForUrl(m_path, L"http://nodot/", coupons);
    EXPECT_EQ(coupons.size(), 1u);
}

// A missing shop table is reported apart from an unknown shop: catalogueMissing is set, host has
// no value, and the last download time goes back to 0. The environment is declared first so that
// it is destroyed last, after the database and the directory.
TEST(CatalogueGuard, MissingShopTableGivesNoResultAndMakesTheDownloadDue)
{
    test::TestEnvironment environment;
    test::TempDir dir("vantro-shop");
    std::wstring path = (dir / "vantro.db").wstring();
    // Any value but 0 would do, as it makes the reset visible. It is set again further down
    // because the first call has already brought it to 0.
    SetLastDownload(12345);
    ShopClassification result = ClassifyUrl(path, L"http://shop.example/product/1", L"de");
    EXPECT_TRUE(result.catalogueMissing);
    EXPECT_FALSE(result.IsShop());
    EXPECT_FALSE(result.host.has_value());
    EXPECT_EQ(GetLastDownload(), 0u);

    // Coupons alone do not make a catalogue.
    CCatalogueDb db(path);
    // Now there is a coupon for exactly this host but still no shop table; the lookup must return
    // nothing and reset the download time all the same.
    ASSERT_TRUE(db.RecreateCouponTable());
    ASSERT_TRUE(db.InsertCoupons({CouponRecord{L"shop.example", L"1", L"1", L"1", false}}));
    SetLastDownload(12345);
    CouponList coupons(1);
    FindCouponsForUrl(path, L"http://shop.example/", coupons);
    EXPECT_TRUE(coupons.empty());
    EXPECT_EQ(GetLastDownload(), 0u);
    EXPECT_TRUE(ClassifyUrl(path, L"http://shop.example/", L"de").catalogueMissing);
    // The downloads asked for end before the environment they write into goes.
    EXPECT_TRUE(test::WaitUntil([] { return RunningCatalogueDownloads() == 0; }));
}

TEST(PatternPasses, ReadThePatternInTheirOwnSyntax)
{
    struct Case {
        const wchar_t* pattern;
        const wchar_t* url;
        bool perl;
        bool atl;
    };
    // The same characters mean different things in the two syntaxes. In ATL, braces form a group,
    // \z is an integer, \w a whole word and \b white space; in Perl syntax \w is one character and
    // \b a word boundary. So [0-9]+\b\w fits "42 inch" only in ATL, since Perl sees no boundary
    // between a digit and a word character. In /a{2,1} Perl finds an invalid repeat count, ATL a
    // group holding the text 2,1.
    const std::vector<Case> table = {
        {L"/product/\\d+", L"http://s.example/product/12", true, true},
        {L"shop\\.example/{\\z}/detail", L"http://shop.example/123/detail", false, true},
        {L"[0-9]+\\b\\w", L"http://s.example/42 inch", false, true},
        {L"^http://\\w\\.example/", L"http://shop.example/", false, true},
        {L"/p/\\d+$", L"http://s.example/p/12?x", false, false},
        {L"/P/", L"http://s.example/p/", false, false},
        {L"/a{2,1}", L"http://s.example/a2,1", false, true},
        {L"(/p/", L"http://s.example/p/", false, false},
        {L"\\bp\\b", L"http://s.example/p/", true, false},
        {L"((a+)+)+b", L"http://s.example/aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(Narrow(c.pattern));
        EXPECT_EQ(PerlPatternMatches(c.pattern, c.url), c.perl);
        EXPECT_EQ(AtlPatternMatches(c.pattern, c.url), c.atl);
    }
}

// A pattern search has a fixed amount of work, whatever the length of the URL: one that would
// run past it counts as no match, even where it would have found one in the end (as the first
// case does, after about ten million looks at a URL of some 300 characters). Ordinary patterns
// keep their results on URLs of thousands of characters.
TEST(PatternPasses, PerlSearchesStopAtAFixedBudget)
{
    const std::wstring xs = L"http://s.example/" + std::wstring(300, L'x');
    const std::wstring as = L"http://s.example/" + std::wstring(4000, L'a');
    const std::wstring longPage = L"http://www.shop.example/catalog/" + std::wstring(4000, L'k') + L"/product/1234.html?ref=a-b&id=77";
    struct Case {
        std::wstring pattern;
        std::wstring url;
        bool matches;
    };
    // (.*)\1\1$ could match with an empty group at the end of any URL, so false in the first two
    // rows can only come from the budget. (\w+\W?)+$ succeeds despite its nested repeats: from www
    // on, each separator is a single character, and the greedy attempt runs straight to the end.
    // /p/\d+ is a real mismatch, because /product/ has an r after the p.
    const std::vector<Case> table = {
        {L"(.*)\\1\\1$", xs + L"/abcabcabc", false},
        {L"(.*)\\1\\1$", as + L"y/", false},
        {L"(a+)\\1*$", as + L"y/", false},
        {L"(?:a|aa)+$", as + L"y/", false},
        {L"/product/\\d+\\.html", longPage, true},
        {L"^http://(www\\.)?shop\\.example/.*[?&]id=\\d+$", longPage, true},
        {L"(\\w+\\W?)+$", longPage, true},
        {L"/catalog/k+/product/(\\d+)", longPage, true},
        {L"/p/\\d+", longPage, false},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(Narrow(c.pattern));
        EXPECT_EQ(PerlPatternMatches(c.pattern, c.url), c.matches);
    }
}

COffer OfferAt(const wchar_t* url)
{
    COffer offer;
    offer.url = url;
    offer.shop = url;
    return offer;
}

// The name is searched for anywhere in the URL, with case, and not compared with the host. Four of
// the seven offers go: two of shop.example, myshop.example and the one with the name in its query.
// The rest keep their order, and the return value counts what stays, here 3.
TEST(RemoveShopOffers, DropsEveryOfferWhoseUrlNamesTheShop)
{
    OfferList offers = {
        OfferAt(L"http://shop.example/a"),
        OfferAt(L"http://shop.example/b"),    // two in a row: the second moves into the gap
        OfferAt(L"http://other.example/c"),
        OfferAt(L"http://myshop.example/d"), // merely ends with the name: goes too
        OfferAt(L"http://SHOP.EXAMPLE/e"),   // other case: stays
        OfferAt(L"http://x.example/?r=shop.example"),
        OfferAt(L"http://last.example/f"),
    };
    EXPECT_EQ(RemoveShopOffers(L"shop.example", offers), 3u);
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_EQ(offers[0].url, L"http://other.example/c");
    EXPECT_EQ(offers[1].url, L"http://SHOP.EXAMPLE/e");
    EXPECT_EQ(offers[2].url, L"http://last.example/f");

    OfferList all = {OfferAt(L"http://a.example/"), OfferAt(L"")};
    EXPECT_EQ(RemoveShopOffers(L"", all), 0u);
    EXPECT_TRUE(all.empty());
}

// Makes a handle from a plain number. It serves as a map key only; no real window stands behind
// it.
HWND Window(std::uintptr_t n)
{
    return reinterpret_cast<HWND>(n);
}

// A window is in one of three states: no entry, an entry without a record, or an entry with one.
// HasEntry tells the first from the others, and Get yields a value only for the last. Clear leads
// to the middle state even for a window not seen before, as Window(3) shows.
TEST(BackLinkMap, EntriesPerWindowWithOrWithoutRecord)
{
    BackLinkMap map;
    EXPECT_FALSE(map.HasEntry(Window(1)));
    EXPECT_EQ(map.Get(Window(1)), std::nullopt);
    map.Set(Window(1), BackLinkRecord{L"camera", L"shop.example", L"http://shop.example/p/1"});
    map.Set(Window(2), BackLinkRecord{L"lens", L"other.example", L"http://other.example/p/2"});
    EXPECT_EQ(map.Get(Window(1))->productName, L"camera");
    map.Set(Window(1), BackLinkRecord{L"tripod", L"shop.example", L"http://shop.example/p/3"});
    EXPECT_EQ(map.Get(Window(1))->productName, L"tripod");
    map.Clear(Window(1));
    EXPECT_TRUE(map.HasEntry(Window(1)));
    EXPECT_EQ(map.Get(Window(1)), std::nullopt);
    EXPECT_EQ(map.Get(Window(2))->productName, L"lens");
    map.Clear(Window(3));
    EXPECT_TRUE(map.HasEntry(Window(3)));
    map.Set(nullptr, BackLinkRecord{L"p", L"s", L""});
    EXPECT_EQ(map.Get(nullptr)->url, L"");
    EXPECT_EQ(&BackLinkMap::Instance(), &BackLinkMap::Instance());
}

TEST(BackLinkMap, ReadersGetWholeRecordsWhileWritersReplaceThem)
{
    BackLinkMap map;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        // w is captured by value because the loop changes it while the threads run; the objects
        // captured by reference outlive the threads thanks to the joins below.
        writers.emplace_back([&, w] {
            for (int i = 0; i < 2000; ++i) {
                // All three fields carry the same tag, such as 1-42, so a record mixed from two
                // writes shows up as unequal fields.
                std::wstring tag = std::to_wstring(w) + L"-" + std::to_wstring(i);
                if (i % 7 == 0)
                    map.Clear(Window(1));
                else
                    map.Set(Window(1), BackLinkRecord{tag, tag, tag});
            }
        });
    }
    std::thread reader([&] {
        while (!stop) {
            if (auto record = map.Get(Window(1)))
                if (record->productName != record->shopName || record->shopName != record->url)
                    ++torn;
        }
    });
    // The reader is stopped only after both writers are done, so it runs alongside all their
    // writes, and torn is read once no thread is left.
    for (auto& t : writers)
        t.join();
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
}

TEST(SystemLanguageCode, TakesTheLanguageOfTheLocale)
{
    test::ScopedEnv env;
    env.Unset("LC_MESSAGES");
    // LC_ALL outranks LANG, as fr_CH shows below, but a C locale names no language and is passed
    // over, so de comes from LANG. When neither names a language, the result is en.
    env.Set("LC_ALL", "C.UTF-8");
    env.Set("LANG", "de_DE.UTF-8");
    EXPECT_EQ(SystemLanguageCode(), L"de");
    env.Set("LC_ALL", "fr_CH");
    EXPECT_EQ(SystemLanguageCode(), L"fr");
    env.Unset("LC_ALL");
    env.Set("LANG", "C");
    EXPECT_EQ(SystemLanguageCode(), L"en");
    env.Set("LANG", "EN_us");
    EXPECT_EQ(SystemLanguageCode(), L"en");
    env.Unset("LANG");
    EXPECT_EQ(SystemLanguageCode(), L"en");
}

} // namespace
} // namespace vantro
