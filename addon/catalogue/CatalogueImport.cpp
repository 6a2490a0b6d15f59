// The catalogue refresh: when it is due, the two download threads and their import.
#include "addon/catalogue/CatalogueImport.h"

#include "addon/catalogue/CatalogueLock.h"
#include "addon/catalogue/HttpDownload.h"
#include "addon/catalogue/NarrowText.h"
#include "addon/core/Settings.h"
#include "addon/core/VistaSupport.h"
#include "platform/config/Config.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"

#include <array>
#include <atomic>
#include <filesystem>
#include <thread>

namespace vantro {

namespace {

// One fixed buffer per thread: the body and its terminating zero byte.
constexpr std::uint32_t kBufferSize = 4194304;
constexpr std::uint32_t kByteLimit = kBufferSize - 1;

CatalogueRefreshTarget ConfiguredTarget()
{
    CatalogueRefreshTarget target;
    target.server = L"http://" + platform::GetConfigValue(platform::config::kUpdateHost);
    return target;
}

using TextImport = bool (*)(const std::wstring&, const char*, std::size_t, std::size_t*);

DownloadOutcome DownloadTable(const wchar_t* file, const CatalogueRefreshTarget& target, std::size_t* rows,
                              TextImport import)
{
    std::vector<char> buffer(kBufferSize, '\0');
    std::uint32_t bytesRead = 0;
    if (!HttpDownload(buffer.data(), bytesRead, target.server + file, kByteLimit))
        return DownloadOutcome::DownloadFailed;
    std::wstring dbPath = target.dbPath.empty() ? CatalogueDbPath() : target.dbPath;
    return import(dbPath, buffer.data(), bytesRead, rows) ? DownloadOutcome::Imported : DownloadOutcome::ImportFailed;
}

// Hands the records to a rebuild as narrow text.
template <typename List, typename Fields>
NarrowRecordSource RecordsAsNarrow(const List& records, Fields fieldsOf)
{
    return [&records, fieldsOf](const std::function<void(NarrowFields)>& add) {
        std::string narrow[6];
        std::string_view views[6];
        for (const auto& record : records) {
            std::size_t n = 0;
            for (const std::wstring* field : fieldsOf(record)) {
                WideToNarrowFast(*field, narrow[n]);
                views[n] = narrow[n];
                ++n;
            }
            add(views);
        }
    };
}

// Counts the records that a source hands on (anew at every run of the source).
NarrowRecordSource Counted(NarrowRecordSource source, std::size_t* rows)
{
    return [source = std::move(source), rows](const std::function<void(NarrowFields)>& add) {
        std::size_t count = 0;
        source([&](NarrowFields fields) {
            ++count;
            add(fields);
        });
        if (rows)
            *rows = count;
    };
}

std::atomic<std::size_t> g_runningDownloads{0};

// Counts a download thread from before its start to its very end.
class CRunningDownload {
public:
    CRunningDownload() { ++g_runningDownloads; }
    CRunningDownload(const CRunningDownload&) = delete;
    CRunningDownload& operator=(const CRunningDownload&) = delete;
    ~CRunningDownload() { --g_runningDownloads; }
};

void StartDownloadThread(CatalogueTable table, const CatalogueRefreshTarget& target,
                         const std::shared_ptr<CatalogueRefreshRun>& run)
{
    auto running = std::make_shared<CRunningDownload>();
    std::thread([table, target, run, running] { RunCatalogueDownload(table, target, run); }).detach();
}

} // namespace

std::size_t RunningCatalogueDownloads()
{
    return g_runningDownloads.load();
}

std::wstring CatalogueDbPath()
{
    std::wstring folder = GetDataFolder() + L"/Vantro/";
    std::error_code ec;
    std::filesystem::path narrow(platform::WideToNarrow(folder));
    if (!std::filesystem::exists(narrow, ec))
        std::filesystem::create_directory(narrow, ec);
    return folder + L"vantro.db";
}

bool ImportShopRecords(const std::wstring& dbPath, const NarrowRecordSource& shops)
{
    CCatalogueTableLock lock(dbPath, "shops");
    return CCatalogueDb(dbPath).RebuildShopTable(shops);
}

bool ImportCouponRecords(const std::wstring& dbPath, const NarrowRecordSource& coupons)
{
    CCatalogueTableLock lock(dbPath, "coupons");
    return CCatalogueDb(dbPath).RebuildCouponTable(coupons);
}

bool ImportShopsText(const std::wstring& dbPath, const char* text, std::size_t size, std::size_t* rows)
{
    return ImportShopRecords(dbPath, Counted([text, size](const auto& add) { ForEachShopRecord(text, size, add); }, rows));
}

bool ImportCouponsText(const std::wstring& dbPath, const char* text, std::size_t size, std::size_t* rows)
{
    return ImportCouponRecords(dbPath,
                               Counted([text, size](const auto& add) { ForEachCouponRecord(text, size, add); }, rows));
}

bool ImportShops(const std::wstring& dbPath, const ShopList& shops)
{
    return ImportShopRecords(dbPath, RecordsAsNarrow(shops, [](const ShopRecord& shop) {
        return std::array<const std::wstring*, 6>{&shop.name, &shop.detail, &shop.domposition,
                                                  &shop.backlink, &shop.country, &shop.service};
    }));
}

bool ImportCoupons(const std::wstring& dbPath, const CouponList& coupons)
{
    return ImportCouponRecords(dbPath, RecordsAsNarrow(coupons, [](const CouponRecord& coupon) {
        return std::array<const std::wstring*, 4>{&coupon.name, &coupon.coupon, &coupon.deal, &coupon.link_id};
    }));
}

DownloadOutcome RunCatalogueDownload(CatalogueTable table, const CatalogueRefreshTarget& target,
                                     const std::shared_ptr<CatalogueRefreshRun>& run, std::size_t* rows)
{
    SetStatusDisabled(true);
    SetLastDownload(0);
    DownloadOutcome outcome = table == CatalogueTable::Shops
                                  ? DownloadTable(L"/prices.txt", target, rows, ImportShopsText)
                                  : DownloadTable(L"/coupons.txt", target, rows, ImportCouponsText);

    // The threads of a run end in either order; the last one writes what the run achieved. A
    // failed download adds nothing: one rebuilt table completes the refresh.
    std::lock_guard<std::mutex> guard(run->lock);
    if (outcome == DownloadOutcome::Imported)
        run->imported = true;
    if (outcome == DownloadOutcome::ImportFailed)
        run->importFailed = true;
    if (--run->pending > 0)
        return outcome;
    if (run->importFailed) {
        SetStatusDisabled(true);
        SetLastDownload(0);
    } else if (run->imported) {
        SetStatusDisabled(false);
        SetLastDownload(platform::Now32());
    }
    return outcome;
}

unsigned int DownloadShopsThread(void*)
{
    CRunningDownload running;
    RunCatalogueDownload(CatalogueTable::Shops, ConfiguredTarget(), std::make_shared<CatalogueRefreshRun>(1));
    return 0;
}

unsigned int DownloadCouponsThread(void*)
{
    CRunningDownload running;
    RunCatalogueDownload(CatalogueTable::Coupons, ConfiguredTarget(), std::make_shared<CatalogueRefreshRun>(1));
    return 0;
}

void StartCatalogueRefresh()
{
    if (!platform::IsDue(platform::Now32(), GetLastDownload())) {
        SetStatusDisabled(false);
        return;
    }
    CatalogueRefreshTarget target = ConfiguredTarget();
    auto run = std::make_shared<CatalogueRefreshRun>(2);
    StartDownloadThread(CatalogueTable::Shops, target, run);
    StartDownloadThread(CatalogueTable::Coupons, target, run);
}

CatalogueRefreshResult RunCatalogueRefreshAndWait(const CatalogueRefreshTarget& target)
{
    CatalogueRefreshResult result;
    auto run = std::make_shared<CatalogueRefreshRun>(2);
    CRunningDownload runningShops, runningCoupons;
    std::thread shops([&] { result.shops = RunCatalogueDownload(CatalogueTable::Shops, target, run, &result.shopRows); });
    std::thread coupons(
        [&] { result.coupons = RunCatalogueDownload(CatalogueTable::Coupons, target, run, &result.couponRows); });
    shops.join();
    coupons.join();
    return result;
}

} // namespace vantro
