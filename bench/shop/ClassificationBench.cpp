// Cost of classifying one top-level navigation (the coupon lookup and the shop lookup with
// both pattern passes) against catalogues of 1 000, 10 000 and 100 000 shops.
//
// The catalogues look like the real ones: most hosts have one row, about one in five has a
// second row for another market and one in twenty a third; about a third of the shops have
// coupons. Every navigation cycles through a mix of URLs: product pages reached with a www
// label (both lookups run), pages of the shops that are not product pages, product pages found
// only by the second pattern syntax, and hosts that are not in the catalogue at all.
//
// The lookups keep their catalogue connection while the file stays the same; the second
// benchmark changes the file's state before every navigation (as a refresh or another tab's
// write does), so that every navigation opens the catalogue anew.
#include "addon/catalogue/CatalogueDb.h"
#include "addon/core/ShopRecognition.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace vantro;

std::wstring Host(int i)
{
    return L"shop" + std::to_wstring(i) + L".example";
}

class BenchCatalogue {
public:
    explicit BenchCatalogue(int shops)
    {
        std::string folder = (std::filesystem::temp_directory_path() /
                              ("vantro-bench-" + std::to_string(::getpid()) + "-" + std::to_string(shops)))
                                 .string();
        std::filesystem::create_directories(folder);
        m_folder = folder;
        m_path = std::filesystem::path(folder).append("vantro.db").wstring();
        CCatalogueDb db(m_path);
        db.RecreateShopTable();
        db.RecreateCouponTable();
        ShopList rows;
        CouponList coupons;
        for (int i = 0; i < shops; ++i) {
            // Every seventh shop writes its product pattern in the second syntax only.
            std::wstring detail = i % 7 == 3 ? L"/artikel/{\\z}/detail" : L"/product/\\d+\\.html";
            rows.push_back(ShopRecord{Host(i), detail, L"//h1[@class='name']", L"", L"de", L"pangora"});
            if (i % 5 == 0)
                rows.push_back(ShopRecord{Host(i), L"/en/item/\\d+", L"//h1", L"", L"en", L"shopping"});
            if (i % 20 == 0)
                rows.push_back(ShopRecord{Host(i), L"/fr/p/\\d+", L"//h1", L"", L"fr", L"shopping"});
            if (i % 3 == 0)
                coupons.push_back(CouponRecord{Host(i), L"3", L"1", std::to_wstring(i), false});
        }
        db.InsertShops(rows);
        db.InsertCoupons(coupons);
    }

    ~BenchCatalogue()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const std::wstring& Path() const { return m_path; }

private:
    std::filesystem::path m_folder;
    std::wstring m_path;
};

BenchCatalogue& CatalogueOf(int shops)
{
    static std::map<int, std::unique_ptr<BenchCatalogue>> catalogues;
    auto& slot = catalogues[shops];
    if (!slot)
        slot = std::make_unique<BenchCatalogue>(shops);
    return *slot;
}

std::vector<std::wstring> Navigations(int shops)
{
    std::vector<std::wstring> urls;
    for (int k = 0; k < 16; ++k) {
        int i = (k * 7919 + 13) % shops;
        switch (k % 4) {
        case 0: urls.push_back(L"http://www." + Host(i) + L"/product/" + std::to_wstring(k) + L".html?ref=home"); break;
        case 1: urls.push_back(L"http://" + Host(i) + L"/help/contact"); break;
        case 2: {
            int atl = i - i % 7 + 3;
            if (atl >= shops)
                atl -= 7;
            urls.push_back(L"http://www." + Host(atl) + L"/artikel/4711/detail");
            break;
        }
        default: urls.push_back(L"http://www.news" + std::to_wstring(k) + L".example/story/1"); break;
        }
    }
    return urls;
}

void ClassifyNavigations(benchmark::State& state, bool changeFile)
{
    int shops = static_cast<int>(state.range(0));
    const BenchCatalogue& catalogue = CatalogueOf(shops);
    std::vector<std::wstring> urls = Navigations(shops);
    std::size_t next = 0;
    std::size_t productPages = 0;
    CouponList coupons;
    const std::string file = std::filesystem::path(catalogue.Path()).string();
    for (auto _ : state) {
        if (changeFile) {
            state.PauseTiming();
            // A new change time, nothing else.
            ::chmod(file.c_str(), next % 2 ? 0644 : 0600);
            state.ResumeTiming();
        }
        const std::wstring& url = urls[next++ % urls.size()];
        FindCouponsForUrl(catalogue.Path(), url, coupons);
        ShopClassification result = ClassifyUrl(catalogue.Path(), url, L"de");
        productPages += result.IsProductPage() ? 1 : 0;
        benchmark::DoNotOptimize(result);
    }
    state.counters["shops"] = static_cast<double>(shops);
    // What the library holds afterwards, the kept connections' caches among it.
    state.counters["sqlite_heap_KiB"] = static_cast<double>(sqlite3_memory_used()) / 1024.0;
    state.counters["product_share"] =
        state.iterations() ? static_cast<double>(productPages) / static_cast<double>(state.iterations()) : 0.0;
    state.SetLabel("per navigation");
}

void BM_ClassifyNavigation(benchmark::State& state)
{
    ClassifyNavigations(state, false);
}

void BM_ClassifyNavigationFileChanged(benchmark::State& state)
{
    ClassifyNavigations(state, true);
}

BENCHMARK(BM_ClassifyNavigation)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClassifyNavigationFileChanged)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_PatternPasses(benchmark::State& state)
{
    // The pattern work alone for one product page found by the second pass.
    const std::wstring url = L"http://www.shop3.example/artikel/4711/detail";
    for (auto _ : state) {
        bool perl = PerlPatternMatches(L"/artikel/{\\z}/detail", url);
        bool atl = AtlPatternMatches(L"/artikel/{\\z}/detail", url);
        benchmark::DoNotOptimize(perl);
        benchmark::DoNotOptimize(atl);
    }
}

BENCHMARK(BM_PatternPasses)->Unit(benchmark::kMicrosecond);

void BM_HostilePattern(benchmark::State& state)
{
    // The worst a catalogue row can cost: both passes give up on an exponential pattern.
    const std::wstring url = L"http://www.shop3.example/" + std::wstring(60, L'a');
    for (auto _ : state) {
        bool perl = PerlPatternMatches(L"(a|a)*b", url);
        bool atl = AtlPatternMatches(L"(a|a)*b", url);
        benchmark::DoNotOptimize(perl);
        benchmark::DoNotOptimize(atl);
    }
}

BENCHMARK(BM_HostilePattern)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
