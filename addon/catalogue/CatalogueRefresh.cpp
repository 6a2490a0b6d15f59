// The catalogue refresh: when it is due, the two download threads and their import.
#include "addon/catalogue/CatalogueImport.h"

#include "addon/catalogue/HttpDownload.h"
#include "addon/core/Settings.h"
#include "platform/config/Config.h"
#include "platform/time/Time.h"

#include <atomic>
#include <thread>
#include <vector>

namespace vantro {

namespace {

// One fixed buffer per thread: the body and its terminating zero byte.
constexpr std::uint32_t kBufferSize = 4194304;
// HttpDownload writes a zero byte behind the body, so a body of the full 4194303 bytes puts it at
// index 4194303, the last one of the buffer.
constexpr std::uint32_t kByteLimit = kBufferSize - 1;

// Sets the server alone; with dbPath empty, DownloadTable falls back to CatalogueDbPath().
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
    // The count rises on the caller's thread, so RunningCatalogueDownloads() includes the download
    // even before its thread gets to run. The lambda shares ownership, and the count falls once
    // the last copy is gone, also when the thread cannot be created. The other captures are copies
    // because a detached thread may outlive the caller's arguments.
    auto running = std::make_shared<CRunningDownload>();
    std::thread([table, target, run, running] { RunCatalogueDownload(table, target, run); }).detach();
}

} // namespace

std::size_t RunningCatalogueDownloads()
{
    return g_runningDownloads.load();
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
    // A run must be created with the number of calls that will share it. With 2, the first thread
    // to finish brings pending to 1 and leaves; the second brings it to 0 and writes the result.
    if (--run->pending > 0)
        return outcome;
    // A failed import outweighs a success: shops imported and coupons failing to import ends as
    // disabled with time 0, while shops imported and coupons not downloaded ends as enabled with
    // the current time. When both downloads fail, neither branch runs and the values set at the
    // start of the calls stay.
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
    // A run of one: this call is also the last, so it writes the outcome itself.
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
    // The 2 matches the two threads below; a higher number would leave the run without a final
    // write.
    auto run = std::make_shared<CatalogueRefreshRun>(2);
    StartDownloadThread(CatalogueTable::Shops, target, run);
    StartDownloadThread(CatalogueTable::Coupons, target, run);
}

CatalogueRefreshResult RunCatalogueRefreshAndWait(const CatalogueRefreshTarget& target)
{
    CatalogueRefreshResult result;
    auto run = std::make_shared<CatalogueRefreshRun>(2);
    CRunningDownload runningShops, runningCoupons;
    // Capturing by reference works because both threads are joined before result and run go out of
    // scope, and the two threads write different fields of result.
    std::thread shops([&] { result.shops = RunCatalogueDownload(CatalogueTable::Shops, target, run, &result.shopRows); });
    std::thread coupons(
        [&] { result.coupons = RunCatalogueDownload(CatalogueTable::Coupons, target, run, &result.couponRows); });
    shops.join();
    coupons.join();
    return result;
}

} // namespace vantro
