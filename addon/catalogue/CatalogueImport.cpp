// The catalogue refresh: when it is due, the two download threads and their import.
#include "addon/catalogue/CatalogueImport.h"

#include "addon/catalogue/CatalogueLock.h"
#include "addon/catalogue/HttpDownload.h"
#include "addon/core/Settings.h"
#include "addon/core/VistaSupport.h"
#include "platform/config/Config.h"
#include "platform/text/Text.h"
#include "platform/time/Time.h"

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

template <typename List, typename Parse, typename Import>
DownloadOutcome DownloadTable(const wchar_t* file, const CatalogueRefreshTarget& target, std::size_t* rows,
                              Parse parse, Import import)
{
    std::vector<char> buffer(kBufferSize, '\0');
    std::uint32_t bytesRead = 0;
    if (!HttpDownload(buffer.data(), bytesRead, target.server + file, kByteLimit))
        return DownloadOutcome::DownloadFailed;
    List records;
    parse(buffer.data(), bytesRead, records);
    if (rows)
        *rows = records.size();
    std::wstring dbPath = target.dbPath.empty() ? CatalogueDbPath() : target.dbPath;
    return import(dbPath, records) ? DownloadOutcome::Imported : DownloadOutcome::ImportFailed;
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

bool ImportShops(const std::wstring& dbPath, const ShopList& shops)
{
    CCatalogueTableLock lock(dbPath, "shops");
    CCatalogueDb db(dbPath);
    // A table that could not be recreated still holds an earlier run's rows: adding this
    // run's to them would mix two catalogues.
    return db.RecreateShopTable() && db.InsertShops(shops);
}

bool ImportCoupons(const std::wstring& dbPath, const CouponList& coupons)
{
    CCatalogueTableLock lock(dbPath, "coupons");
    CCatalogueDb db(dbPath);
    return db.RecreateCouponTable() && db.InsertCoupons(coupons);
}

DownloadOutcome RunCatalogueDownload(CatalogueTable table, const CatalogueRefreshTarget& target,
                                     const std::shared_ptr<CatalogueRefreshRun>& run, std::size_t* rows)
{
    SetStatusDisabled(true);
    SetLastDownload(0);
    DownloadOutcome outcome =
        table == CatalogueTable::Shops
            ? DownloadTable<ShopList>(L"/prices.txt", target, rows, ParseShopLines, ImportShops)
            : DownloadTable<CouponList>(L"/coupons.txt", target, rows, ParseCouponLines, ImportCoupons);
    if (outcome == DownloadOutcome::DownloadFailed)
        return outcome;

    // The two threads of a run finish in either order; once either import has failed, the
    // run stays unrecorded so that the next attachment tries again.
    std::lock_guard<std::mutex> guard(run->lock);
    if (outcome == DownloadOutcome::ImportFailed)
        run->importFailed = true;
    if (run->importFailed) {
        SetStatusDisabled(true);
        SetLastDownload(0);
    } else {
        SetStatusDisabled(false);
        SetLastDownload(platform::Now32());
    }
    return outcome;
}

unsigned int DownloadShopsThread(void*)
{
    CRunningDownload running;
    RunCatalogueDownload(CatalogueTable::Shops, ConfiguredTarget(), std::make_shared<CatalogueRefreshRun>());
    return 0;
}

unsigned int DownloadCouponsThread(void*)
{
    CRunningDownload running;
    RunCatalogueDownload(CatalogueTable::Coupons, ConfiguredTarget(), std::make_shared<CatalogueRefreshRun>());
    return 0;
}

void StartCatalogueRefresh()
{
    if (!platform::IsDue(platform::Now32(), GetLastDownload())) {
        SetStatusDisabled(false);
        return;
    }
    CatalogueRefreshTarget target = ConfiguredTarget();
    auto run = std::make_shared<CatalogueRefreshRun>();
    StartDownloadThread(CatalogueTable::Shops, target, run);
    StartDownloadThread(CatalogueTable::Coupons, target, run);
}

CatalogueRefreshResult RunCatalogueRefreshAndWait(const CatalogueRefreshTarget& target)
{
    CatalogueRefreshResult result;
    auto run = std::make_shared<CatalogueRefreshRun>();
    CRunningDownload runningShops, runningCoupons;
    std::thread shops([&] { result.shops = RunCatalogueDownload(CatalogueTable::Shops, target, run, &result.shopRows); });
    std::thread coupons(
        [&] { result.coupons = RunCatalogueDownload(CatalogueTable::Coupons, target, run, &result.couponRows); });
    shops.join();
    coupons.join();
    return result;
}

} // namespace vantro
